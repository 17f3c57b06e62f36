// The start-up check: the files in their order, the database managers, and
// bad settings files that must stop the program before anything is written.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.h"
#include "tests/app/scripted_operator.h"
#include "tests/app/work_folder_fixture.h"

namespace tessel {
namespace {

using test::ScriptedOperator;
using test::WorkFolder;

// Runs Application::StartCheck over prepared folders and looks at what it tells the operator and
// which databases it leaves open. The check wants clinora.ini, clinora2.ini and TESSEL.ini in that
// order, then opens INTO and after it FROM, and it stops at the first failure with a single
// message. A missing file or a TESSEL.ini that is no text is named in the message itself. Failures
// of the database managers share one fixed message, and their cause stands in the detail.
TEST(StartCheck, ReportsOnlyTheFirstMissingFileInItsOrder) {
  struct Case {
    std::vector<std::string> present;
    std::string reported;
  };
  const Case cases[] = {
      {{}, "clinora.ini"},
      {{"TESSEL.ini", "clinora2.ini"}, "clinora.ini"},
      {{"clinora.ini", "TESSEL.ini"}, "clinora2.ini"},
      {{"clinora.ini", "clinora2.ini"}, "TESSEL.ini"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The content does not matter here, because the check ends at the missing file before any
    // practice is opened.
    for (const std::string& name : c.present) test::WriteTextFile(dir.File(name), "[X]\n");
    ScriptedOperator op;
    Application app(dir.path().string(), dir.path().string());
    EXPECT_FALSE(app.StartCheck(op));
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.failures[0], "File NOT FOUND: " + dir.File(c.reported));
    // A missing file is reported without a caption; database failures carry the caption Tessel.
    EXPECT_EQ(op.captions[0], "");
    EXPECT_EQ(app.GetDb(), nullptr);
  }
}

TEST(StartCheck, LooksForThePracticeFilesInTheDatabaseDirectory) {
  WorkFolder practices;
  test::TempDir work;
  test::WriteTextFile(work.File("TESSEL.ini"), "[TESSEL]\n");
  ScriptedOperator op;
  // The first argument is the database directory, where both practice files are looked for; the
  // second is the working folder, which holds only TESSEL.ini.
  Application app(practices.Path(), work.path().string());
  EXPECT_TRUE(app.StartCheck(op));
  EXPECT_TRUE(op.failures.empty());
  ASSERT_NE(app.GetDb(), nullptr);
  // INTO is opened for writing and FROM for reading only, so a merge cannot change the practice it
  // copies from.
  EXPECT_FALSE(app.GetDb()->ReadOnly());
  ASSERT_NE(app.FromDbMgr().GetDb(), nullptr);
  EXPECT_TRUE(app.FromDbMgr().GetDb()->ReadOnly());
}

TEST(StartCheck, IntoFailureStopsBeforeFromIsOpened) {
  WorkFolder folder;
  // Only the INTO settings are spoiled. FROM could be opened, so its null database below shows
  // that the check never got that far.
  folder.Write("clinora.ini", "[DATABASE]\nEngine=oracle\nPath=into.db\n");
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_EQ(op.failures[0], "Unable to initialise the DB Manager...");
  EXPECT_EQ(op.captions[0], "Tessel");
  EXPECT_NE(op.details[0].find(folder.File("clinora.ini")), std::string::npos) << op.details[0];
  EXPECT_NE(op.details[0].find("oracle"), std::string::npos) << op.details[0];
  EXPECT_EQ(app.FromDbMgr().GetDb(), nullptr);
}

TEST(StartCheck, BadPracticeSettingsNameTheFileAndTheProblem) {
  struct Case {
    std::string file;
    std::string text;
    std::string problem;  // a part of the detail
  };
  // Each case spoils one file and leaves the others as the fixture wrote them. The text with a NUL
  // needs its length of 26 given, since a plain literal would end at that byte. In the case with
  // the unclosed header that line is skipped, so the keys below it belong to no section and Engine
  // is reported as missing.
  const Case cases[] = {
      {"clinora2.ini", "[DATABASE]\nPath=from.db\n", "Engine"},
      {"clinora2.ini", "[DATABASE]\nEngine=sqlite\n", "Path"},
      {"clinora2.ini", "[DATABASE]\nEngine=sqlite\nPath=missing.db\n", "missing.db"},
      {"clinora.ini", std::string("[DATABASE]\nEngine=sqlite\0\n", 26), "line 2: contains a NUL byte"},
      {"clinora.ini", "[DATABASE\nEngine=sqlite\nPath=into.db\n", "Engine"},  // no [DATABASE] section
      {"clinora.ini", "[DATABASE]\nEngine=sqlite\nPath=into.db\nTablePrefix=x;DROP\n", "TablePrefix"},
  };
  for (const Case& c : cases) {
    WorkFolder folder;
    folder.Write(c.file, c.text);
    ScriptedOperator op;
    Application app(folder.Path(), folder.Path());
    EXPECT_FALSE(app.StartCheck(op)) << c.text;
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.failures[0], "Unable to initialise the DB Manager...");
    EXPECT_EQ(op.captions[0], "Tessel");
    // The message is the same for both practices, so the detail must say which file is meant.
    EXPECT_NE(op.details[0].find(folder.File(c.file)), std::string::npos) << op.details[0];
    EXPECT_NE(op.details[0].find(c.problem), std::string::npos) << op.details[0];
  }
}

// Lines the practice system skips do not stop the start, in any of the three
// files; only a file that is no text file does.
TEST(StartCheck, SettingsFilesWithSkippedLinesStart) {
  const std::string skipped[] = {
      "copied from the old server on 3 May\n",
      "=value\n",
      "[unclosed\n",
  };
  for (const std::string& line : skipped) {
    // The odd line stands before the section, between its header and its key, and at the end, so
    // it is met both inside and outside a section.
    WorkFolder folder("; office notes\n" + line + "[TESSEL]\n" + line + "Logging=1\n" + line);
    folder.Write("clinora.ini", line + test::PracticeIni(folder.dir, "into.db") + line);
    folder.Write("clinora2.ini", line + test::PracticeIni(folder.dir, "from.db", "[SYSTEM]\n" + line));
    ScriptedOperator op;
    Application app(folder.Path(), folder.Path());
    EXPECT_TRUE(app.StartCheck(op)) << line << (op.details.empty() ? "" : op.details[0]);
    EXPECT_TRUE(op.failures.empty()) << line;
  }
}

TEST(StartCheck, TesselIniThatIsNoTextFileIsRefusedWithItsPath) {
  WorkFolder folder(std::string("[TESSEL]\nLogging=1\n\0\n", 22));
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_NE(op.failures[0].find(folder.File("TESSEL.ini")), std::string::npos) << op.failures[0];
  EXPECT_NE(op.failures[0].find("line 3: contains a NUL byte"), std::string::npos) << op.failures[0];
  // TESSEL.ini is refused before INTO is opened.
  EXPECT_EQ(app.GetDb(), nullptr);
}

TEST(StartCheck, RefusesToMergeAPracticeIntoItself) {
  WorkFolder folder;
  // The FROM settings now name the database of INTO, so both sides would be one practice.
  folder.Write("clinora2.ini", test::PracticeIni(folder.dir, "into.db"));
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_EQ(op.failures[0], "Unable to initialise the DB Manager...");
  EXPECT_NE(op.details[0].find("same database"), std::string::npos) << op.details[0];
}

// On the server the same practice may be written in other words: other
// order, blanks, quoting, an explicit default port or another user name.
TEST(StartCheck, RefusesTheSamePracticeOnTheServerWrittenDifferently) {
  // Only practices on PostgreSQL have a connection text that can be worded in several ways.
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "a server practice";
  WorkFolder folder;
  const PracticeDbConfig into = test::PracticeConfig(folder.dir, "into.db");
  // The first text moves the options to the front and puts them in quotes. It takes everything
  // after options= as their value, so the fixture's text must end with them. The second adds
  // settings that concern the session and not the database, so they must not make it look like
  // another practice.
  const std::string rewritten[] = {
      "options = '" + into.connInfo.substr(into.connInfo.find("options=") + 8) + "'  " +
          into.connInfo.substr(0, into.connInfo.find(" options=")),
      into.connInfo + " application_name=frontdesk connect_timeout=5",
  };
  for (const std::string& connInfo : rewritten) {
    folder.Write("clinora2.ini", "[DATABASE]\nEngine=postgresql\nConnInfo=" + connInfo + "\nTablePrefix=\n");
    ScriptedOperator op;
    Application app(folder.Path(), folder.Path());
    EXPECT_FALSE(app.StartCheck(op)) << connInfo;
    ASSERT_EQ(op.details.size(), 1u) << connInfo;
    EXPECT_NE(op.details[0].find("same database"), std::string::npos) << op.details[0];
  }
}

TEST(StartCheck, RelativeDirectoriesAreReportedAsFullPaths) {
  test::TempDir dir;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScriptedOperator op;
  // Both directories are relative, yet the message must show the full path without a dot in it.
  Application app(".", "./");
  EXPECT_FALSE(app.StartCheck(op));
  // Put back before the ASSERT, which would leave the test at once and keep the process in a
  // folder that is about to be removed.
  std::filesystem::current_path(saved);
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_EQ(op.failures[0], "File NOT FOUND: " + dir.File("clinora.ini"));
}

}  // namespace
}  // namespace tessel
