// The settings reader: every [TESSEL] key with its default, the folders it
// derives, and the run log it fixes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "app/settings_reader.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "tests/app/shell_fixture.h"

namespace tessel {
namespace {

using test::Shell;
using test::WorkFolder;

// Logging=0 stands in another section and must not count, so Logging is the default 1. With
// MergeFromDir empty nothing is put in front of the FROM document folder, which stays relative,
// while the INTO one is taken from the working folder.
TEST(ReadSettings, WithoutATesselSectionEveryKeyHasItsDefault) {
  WorkFolder folder("[OTHER]\nLogging=0\n");
  Shell shell(folder);
  const MergeContext& ctx = shell.ctx();
  EXPECT_EQ(ctx.Logging, 1);
  EXPECT_EQ(ctx.Debug, 0);
  EXPECT_FALSE(ctx.AddAlerts);
  EXPECT_EQ(ctx.ChartMode, 1);
  EXPECT_EQ(ctx.ChartSuffix, 'A');
  EXPECT_EQ(ctx.ApptStatus, 'X');
  EXPECT_EQ(ctx.ApptAddBooked, 'N');
  EXPECT_EQ(ctx.ApptBookedDate, ldate_today());
  EXPECT_EQ(ctx.MergePatients, 'N');
  EXPECT_EQ(ctx.CheckAccuracy, 0);
  EXPECT_EQ(ctx.MergeInsurance, 'N');
  EXPECT_EQ(ctx.AddPolicy, 'N');
  EXPECT_EQ(ctx.KeepFamily, 'N');
  EXPECT_EQ(ctx.Threshold, 5);
  EXPECT_EQ(ctx.MergeFromDir, "");
  EXPECT_EQ(ctx.FromDocumentDir, "data/Attachments 2.0/");
  EXPECT_EQ(ctx.IntoDocumentDir, folder.Path() + "/Attachments 2.0/");
  EXPECT_EQ(ctx.DbDirectory, folder.Path());
  EXPECT_EQ(ctx.WorkDir, folder.Path());
  EXPECT_EQ(ctx.IniPath, folder.File("TESSEL.ini"));
}

// One-character settings take the first character: BC gives B and Yes gives Y. MergeFromDir gets
// its trailing separator, and the FROM document folder is /old/ followed by data/Attachments 2.0/.
TEST(ReadSettings, ReadsEveryKey) {
  WorkFolder folder(
      "[TESSEL]\nMergeFromDir=/old\nLogging=2\nDebug=3\nAddAlerts=1\nChartMode=0\nChartSuffix=BC\n"
      "ApptStatus=Q\nApptAddBooked=Yes\nApptBookedDate=20260101\nMergePatients=Y\nCheckAccuracy=4\n"
      "MergeInsurance=Y\nAddPolicy=Y\nKeepFamily=Y\nThreshold=7\n");
  Shell shell(folder);
  const MergeContext& ctx = shell.ctx();
  EXPECT_EQ(ctx.MergeFromDir, "/old/");
  EXPECT_EQ(ctx.Logging, 2);
  EXPECT_EQ(ctx.Debug, 3);
  EXPECT_TRUE(ctx.AddAlerts);
  EXPECT_EQ(ctx.ChartMode, 0);
  EXPECT_EQ(ctx.ChartSuffix, 'B');
  EXPECT_EQ(ctx.ApptStatus, 'Q');
  EXPECT_EQ(ctx.ApptAddBooked, 'Y');
  EXPECT_EQ(ctx.ApptBookedDate, 20260101);
  EXPECT_EQ(ctx.MergePatients, 'Y');
  EXPECT_EQ(ctx.CheckAccuracy, 4);
  EXPECT_EQ(ctx.MergeInsurance, 'Y');
  EXPECT_EQ(ctx.AddPolicy, 'Y');
  EXPECT_EQ(ctx.KeepFamily, 'Y');
  EXPECT_EQ(ctx.Threshold, 7);
  EXPECT_EQ(ctx.FromDocumentDir, "/old/data/Attachments 2.0/");
}

TEST(ReadSettings, OddValuesFollowTheReadingRules) {
  // Present but empty first-character keys read as '\0' (no); numbers that
  // do not start with digits read as 0; AddAlerts counts only as 1.
  WorkFolder folder(
      "[TESSEL]\nChartSuffix=\nMergePatients=\nApptAddBooked=\nThreshold=five\nApptBookedDate=soon\n"
      "ChartMode=x\nAddAlerts=2\nLogging=abc\n");
  Shell shell(folder);
  const MergeContext& ctx = shell.ctx();
  EXPECT_EQ(ctx.ChartSuffix, '\0');
  EXPECT_EQ(ctx.MergePatients, '\0');
  EXPECT_EQ(ctx.ApptAddBooked, '\0');
  // A value that is no number gives 0, not the default: Threshold does not fall back to 5, nor
  // ChartMode below to 1.
  EXPECT_EQ(ctx.Threshold, 0);
  EXPECT_EQ(ctx.ApptBookedDate, 0);
  EXPECT_EQ(ctx.ChartMode, 0);
  EXPECT_FALSE(ctx.AddAlerts);
  EXPECT_EQ(ctx.Logging, 0);
  // Logging=abc reads as 0 and Debug is 0 by default, so no log is kept and the path stays empty.
  EXPECT_EQ(ctx.LogPath, "");
}

TEST(ReadSettings, FoldersGetOneTrailingSeparatorAndBackslashesSeparate) {
  // A backslash is a separator in a folder value: "docs\" must name the
  // folder docs, not make "docs\report.txt" a file beside it.
  struct Case {
    std::string mergeFromDir;
    std::string expected;
  };
  // The values are C++ literals, so a doubled backslash is a single one in the settings file. An
  // empty value stays empty, since a separator added to it would name the root folder, and a
  // relative folder stays relative.
  const Case cases[] = {
      {"/old", "/old/"},
      {"/old/", "/old/"},
      {"C:\\Old", "C:/Old/"},
      {"C:\\Old\\", "C:/Old/"},
      {"C:\\Old/", "C:/Old/"},
      {"old\\", "old/"},
      {"/srv\\clinora\\old", "/srv/clinora/old/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WorkFolder folder("[TESSEL]\nMergeFromDir=" + c.mergeFromDir + "\n");
    Shell shell(folder);
    EXPECT_EQ(shell.ctx().MergeFromDir, c.expected) << c.mergeFromDir;
  }
}

// The same [SYSTEM] text goes to both practices, so one expected value serves both folders.
// DocumentDir replaces the folder that would otherwise come from MergeFromDir=/old.
TEST(ReadSettings, DocumentFoldersComeFromThePracticeSettings) {
  struct Case {
    std::string documentDir;
    std::string expected;
  };
  const Case cases[] = {
      {"/docs", "/docs/"},
      {"/docs/", "/docs/"},
      {"D:\\Clinora\\Docs\\", "D:/Clinora/Docs/"},
      {"D:\\Docs/", "D:/Docs/"},
  };
  for (const Case& c : cases) {
    const std::string system = "[SYSTEM]\nDocumentDir=" + c.documentDir + "\n";
    WorkFolder folder("[TESSEL]\nMergeFromDir=/old\n", system, system);
    Shell shell(folder);
    EXPECT_EQ(shell.ctx().FromDocumentDir, c.expected) << c.documentDir;
    EXPECT_EQ(shell.ctx().IntoDocumentDir, c.expected) << c.documentDir;
  }
}

// The first read finds no DocumentDir and uses the default. The file is then rewritten and read
// into the same context; a kept copy of the INTO settings would still give the old folder.
TEST(ReadSettings, IntoPracticeSettingsAreReadAfreshEachTime) {
  WorkFolder folder;
  Shell shell(folder);
  EXPECT_EQ(shell.ctx().IntoDocumentDir, folder.Path() + "/Attachments 2.0/");
  folder.Write("clinora.ini", test::PracticeIni(folder.dir, "into.db", "[SYSTEM]\nDocumentDir=/moved\n"));
  EXPECT_TRUE(ReadSettings(shell.ctx(), folder.Path()));
  EXPECT_EQ(shell.ctx().IntoDocumentDir, "/moved/");
}

TEST(ReadSettings, LinesThatGiveNoSettingAreSkippedAndNamedInTheRunLog) {
  // The second text is for the INTO practice, the third for FROM. A header without its closing
  // bracket leaves the section as it was, so KeepFamily still counts, but the empty header [] ends
  // [SYSTEM], so the DocumentDir after it is not read and FROM keeps its default.
  WorkFolder folder("TESSEL settings of the north office\n[TESSEL]\n=Y\nChartMode=0\n[PRODMAP\nKeepFamily=Y\n",
                    "[SYSTEM]\nDocumentDir=/into-docs\n[CHARTING\n",
                    "[SYSTEM]\n[]\nDocumentDir=/not-read\n");
  Shell shell(folder);
  const MergeContext& ctx = shell.ctx();
  EXPECT_EQ(ctx.ChartMode, 0);
  EXPECT_EQ(ctx.KeepFamily, 'Y');  // still in [TESSEL]: "[PRODMAP" starts no section
  EXPECT_EQ(ctx.IntoDocumentDir, "/into-docs/");
  EXPECT_EQ(ctx.FromDocumentDir, "data/Attachments 2.0/");
  const std::string log = test::ReadTextFile(ctx.LogPath);
  const std::string tessel = folder.File("TESSEL.ini");
  for (const std::string& line : {
           "SKIPPED " + tessel + ", line 1: text before the first [section]",
           "SKIPPED " + tessel + ", line 3: setting without a name",
           "SKIPPED " + tessel + ", line 5: section header without closing ']'",
           "SKIPPED " + folder.File("clinora.ini") + ", line ",
           "SKIPPED " + folder.File("clinora2.ini") + ", line ",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST(ReadSettings, ChartIntegrationIsSetFromTheIntoPractice) {
  WorkFolder on("[TESSEL]\n", "[SYSTEM]\nChartIntegration=1\n");
  // The temporary shell lives to the end of the statement, long enough to read the flag.
  EXPECT_TRUE(Shell(on).app.ChartIntegration());
  WorkFolder off("[TESSEL]\n", "[SYSTEM]\nChartIntegration=0\n");
  EXPECT_FALSE(Shell(off).app.ChartIntegration());
}

TEST(ReadSettings, ValuesOutsideTheDialogsRangeAreKeptAndEachNamedWithItsEffect) {
  // The first row holds values at the edge: Threshold=0 and AccId=0 give no warning, while -1 and
  // -5 do. Every other row breaks one rule and must give exactly one warning.
  const struct {
    const char* settings;
    const char* warning;  // "" for none
  } cases[] = {
      {"ChartMode=1\nThreshold=0\nApptBookedDate=20261201\nAccId=0\n", ""},
      {"ChartMode=7\n", "ChartMode=7 is not 0, 1 or 2: the moved patients keep their FROM chart numbers"},
      {"Threshold=-1\n", "Threshold=-1 is below 0: no FROM patient can match"},
      {"ApptBookedDate=99999999\n", "ApptBookedDate=99999999 is not a date (YYYYMMDD)"},
      {"AccId=-5\n", "AccId=-5 is below 0: every active account is merged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    WorkFolder folder(std::string("[TESSEL]\n") + c.settings);
    Shell shell(folder);
    const std::vector<std::string> warnings = SettingsOutOfRange(shell.ctx());
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  }
  // The values stand as they are read.
  WorkFolder folder("[TESSEL]\nChartMode=7\nThreshold=-1\nApptBookedDate=99999999\n");
  Shell shell(folder);
  EXPECT_EQ(shell.ctx().ChartMode, 7);
  EXPECT_EQ(shell.ctx().Threshold, -1);
  EXPECT_EQ(shell.ctx().ApptBookedDate, 99999999);
  // Three bad values in one file give three warnings; one does not hide the next.
  EXPECT_EQ(SettingsOutOfRange(shell.ctx()).size(), 3u);
}

TEST(RunLog, SwitchesDecideWhetherAFolderAndFileAreMade) {
  struct Case {
    std::string keys;
    bool logs;
  };
  // Either switch above 0 is enough for a log. Values below 0 count as off, so -1 and -2 make
  // neither folder nor file.
  const Case cases[] = {
      {"Logging=0\nDebug=0\n", false},
      {"Logging=0\nDebug=1\n", true},
      {"Logging=1\nDebug=0\n", true},
      {"Logging=-1\nDebug=-2\n", false},
  };
  for (const Case& c : cases) {
    WorkFolder folder("[TESSEL]\n" + c.keys);
    Shell shell(folder);
    shell.ctx().WriteLog("a line", nullptr);
    const std::string logPath = RunLogPath(folder.Path(), ldate_today());
    EXPECT_EQ(DirExists(folder.File("TesselLogs")), c.logs) << c.keys;
    EXPECT_EQ(FileExists(logPath), c.logs) << c.keys;
    EXPECT_EQ(shell.ctx().LogPath, c.logs ? logPath : "") << c.keys;
  }
}

// Each shell has its own block, so the first is gone before the second opens the same file and has
// to append. The second argument of WriteLog goes between the time and the text; with null its
// place stays empty, which leaves two spaces in a row.
TEST(RunLog, LinesAreStampedAndAppended) {
  WorkFolder folder;
  {
    Shell shell(folder);
    EXPECT_EQ(shell.ctx().LogPath, folder.Path() + "/TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log");
    shell.ctx().WriteLog("START", nullptr);
    shell.ctx().WriteLog("ADDED", "1234A");
  }
  {
    Shell second(folder);  // a second run of the same day
    second.ctx().WriteLog("AGAIN", nullptr);
  }
  const std::string text = test::ReadTextFile(RunLogPath(folder.Path(), ldate_today()));
  const std::regex expected(
      R"(\[\d\d:\d\d:\d\d\.\d\d\d\]  START\n)"
      R"(\[\d\d:\d\d:\d\d\.\d\d\d\] 1234A ADDED\n)"
      R"(\[\d\d:\d\d:\d\d\.\d\d\d\]  AGAIN\n)");
  // regex_match has to cover the whole text, so an extra or missing line fails as well.
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(RunLog, AFileRemovedWhileTheProgramRunsIsMadeAgainByTheNextLine) {
  WorkFolder folder;
  Shell shell(folder);
  const std::string logPath = RunLogPath(folder.Path(), ldate_today());
  shell.ctx().WriteLog("FIRST", nullptr);
  // On POSIX a file that is still open can be unlinked and goes on taking writes without a name.
  // SECOND would be lost that way, so the log has to make a new file, which then lacks FIRST.
  ASSERT_EQ(::unlink(logPath.c_str()), 0);
  shell.ctx().WriteLog("SECOND", nullptr);
  const std::string text = test::ReadTextFile(logPath);
  EXPECT_EQ(text.find("FIRST"), std::string::npos) << text;
  EXPECT_NE(text.find("SECOND"), std::string::npos) << text;
  EXPECT_FALSE(shell.ctx().Log.Failed());
}

TEST(RunLog, ValuesCannotStartALineOfTheirOwn) {
  WorkFolder folder;
  Shell shell(folder);
  // A patient named to forge the end of the run, a chart number with a
  // line break.
  shell.ctx().WriteLog("RECALLS : CHK LEE\n[09:00:00.000]  END   Merge", "12,3\r\n4");
  const std::string text = test::ReadTextFile(RunLogPath(folder.Path(), ldate_today()));
  const std::regex expected(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] 12,3\\r\\n4 RECALLS : CHK LEE\\n\[09:00:00\.000\]  END   Merge\n)");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(RunLog, ALineThatCannotBeWrittenIsNotLostQuietly) {
  struct Case {
    const char* name;
    // Prepares a folder in which the log cannot be written; it runs before the shell is built.
    std::function<void(const WorkFolder&)> spoil;
    const char* reason;
  };
  const std::string logPath = "TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log";
  const Case cases[] = {
      {"a full disk",
       [&](const WorkFolder& folder) {
         // The folder must exist before a link can be made in it. On Linux /dev/full can be
         // opened, but writing to it fails with the disk-full error.
         ASSERT_TRUE(MakeDir(folder.File("TesselLogs")));
         std::filesystem::create_symlink("/dev/full", folder.File(logPath));
       },
       "No space left on device"},
      {"a file where the folder should be",
       [](const WorkFolder& folder) { folder.Write("TesselLogs", "a file where the folder should be"); },
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    c.spoil(folder);
    Shell shell(folder);
    // Building the shell does not report the fault. It shows at the first write, which returns
    // false and leaves a message with the path and the system's reason.
    EXPECT_FALSE(shell.ctx().Log.Failed());
    EXPECT_FALSE(shell.ctx().Log.Write("lost", nullptr));
    EXPECT_TRUE(shell.ctx().Log.Failed());
    EXPECT_EQ(shell.ctx().Log.Failure(), "cannot write the run log " + folder.File(logPath) + ": " + c.reason);
    // Settings read again (a timer) start afresh.
    EXPECT_TRUE(ReadSettings(shell.ctx(), folder.Path()));
    EXPECT_FALSE(shell.ctx().Log.Failed());
  }
}

}  // namespace
}  // namespace tessel
