/*
 * Checks SettingsFile by writing ini text to a real file in a temporary directory, loading it, and
 * comparing what the object returns or leaves on disk. LoadText carries most tests: it writes the
 * text, loads it and keeps the path in path_, so a test can read the file back after a write.
 * Reading tests pin names, trimming, number parsing and section sizes to the Windows private
 * profile rules. Writing tests compare the whole file byte for byte, so a change outside the
 * intended line fails them. The last tests cover skipped lines and files that cannot be loaded.
 */
#include "platform/util/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

class SettingsFileTest : public ::testing::Test {
 protected:
  // Writes text as TESSEL.ini and loads it; fails the test when loading fails.
  SettingsFile LoadText(const std::string& text) {
    // Every call reuses the same file name, so a later LoadText in a test overwrites the file of
    // the earlier one.
    path_ = dir_.File("TESSEL.ini");
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // this function returns one. After a failure the test therefore goes on with whatever was
    // loaded.
    EXPECT_TRUE(test::WriteTextFile(path_, text));
    SettingsFile settings;
    std::string error;
    EXPECT_TRUE(settings.Load(path_, &error)) << error;
    return settings;
  }

  // Googletest builds a new fixture for each test, so no test sees files that another one wrote.
  test::TempDir dir_;
  std::string path_;
};

// One text holds every reading rule at once, and the table asks for each. Section "[TESSEL]" comes
// twice in different case: lookup stops at the first, so "Late" in the second is not found.
TEST_F(SettingsFileTest, ReadsStringsWithPrivateProfileRules) {
  const SettingsFile settings = LoadText(
      "; Tessel settings\r\n"
      "[Tessel]\r\n"
      "  MergeFromDir =   C:\\Old\\  \r\n"
      "ChartSuffix=\r\n"
      "ApptStatus=X\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "Half=\"open\r\n"
      "ApptStatus=second copy is ignored\r\n"
      "not a setting\r\n"
      "\r\n"
      "[Other]\r\n"
      "Key=other\r\n"
      "[TESSEL]\r\n"
      "Late=in a second section of the same name\r\n");

  struct Case {
    // Section and key are given in a case that often differs from the file's, so that most rows
    // also test the lookup of names.
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"TESSEL", "MergeFromDir", "C:\\Old\\"},   // trimmed, names ignore case
      {"tessel", "mergefromdir", "C:\\Old\\"},
      {"TESSEL", "ChartSuffix", ""},             // present and empty: not the default
      {"TESSEL", "ApptStatus", "X"},             // the first of two
      {"TESSEL", "Quoted", "  padded  "},        // enclosing quotes removed
      {"TESSEL", "Single", "x"},
      {"TESSEL", "Half", "\"open"},              // unmatched quote kept
      {"TESSEL", "not a setting", "<default>"},  // a line without '=' is no key
      {"TESSEL", "Key", "<default>"},            // other section
      {"TESSEL", "Late", "<default>"},           // the first section counts
      {"Missing", "Key", "<default>"},
      {"OTHER", "KEY", "other"},
  };
  for (const Case& c : cases) {
    // The default is a text no setting holds, which tells a missing key from one that is present
    // with an empty value, such as ChartSuffix.
    EXPECT_EQ(settings.ReadString(c.section, c.key, "<default>"), c.expected)
        << c.section << "/" << c.key;
  }
  // A key with an empty value still counts as present.
  EXPECT_TRUE(settings.HasKey("tessel", "CHARTSUFFIX"));
  EXPECT_FALSE(settings.HasKey("TESSEL", "Absent"));
}

// The last argument limits the result in characters, not bytes: 3 characters of the accented name
// are "Cl" plus a two-byte letter, 4 bytes in all. The limit applies to the default as well, and 0
// means an empty result, not "no limit".
TEST_F(SettingsFileTest, CutsValuesAndDefaultsToCharacters) {
  const SettingsFile settings = LoadText("[CHARTING]\nSelSite1=Cl\xC3\xADnica Norte\nSuffix=BC\n");
  EXPECT_EQ(settings.ReadString("CHARTING", "SelSite1", "", 3), "Cl\xC3\xAD");
  EXPECT_EQ(settings.ReadString("CHARTING", "SelSite1", "", 2), "Cl");
  EXPECT_EQ(settings.ReadString("CHARTING", "Suffix", "", 1), "B");
  EXPECT_EQ(settings.ReadString("CHARTING", "Absent", "\xC3\xA9t\xC3\xA9", 1), "\xC3\xA9");
  EXPECT_EQ(settings.ReadString("CHARTING", "Suffix", "", 0), "");
}

// Digits are read up to the first other character, so "12abc" gives 12. A value without leading
// digits gives 0, while an empty value or an absent key gives the default, 42. A number too large
// for long stops at LONG_MAX.
TEST_F(SettingsFileTest, ReadsLongsAsGetPrivateProfileInt) {
  const SettingsFile settings = LoadText(
      "[TESSEL]\n"
      "Mixed=12abc\n"
      "Letters=abc\n"
      "Negative=-3\n"
      "Blanks=  7  \n"
      "Plus=+5\n"
      "Empty=\n"
      "Huge=99999999999999999999999\n");
  struct Case {
    const char* key;
    long expected;
  };
  const Case cases[] = {
      {"Mixed", 12},    {"Letters", 0}, {"Negative", -3}, {"Blanks", 7},
      {"Plus", 5},      {"Empty", 42},  {"Absent", 42},   {"Huge", LONG_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings.ReadLong("tessel", c.key, 42), c.expected) << c.key;
  }
}

TEST_F(SettingsFileTest, SectionDeliversLinesInOrderAndCountsLikeWindows) {
  // Lines: "D01=D05" (7+1), "D 2=X Y" (7+1), "bare" (4+1, not returned),
  // "D01=D06" (7+1): 29 characters; the buffer also needs a final terminator.
  const SettingsFile settings = LoadText(
      "[PRODMAP]\n"
      "D01=D05\n"
      "; comment\n"
      "\n"
      "  D 2 =  X Y  \n"
      "bare\n"
      "D01=D06\n"
      "[CHAIRMAP]\n"
      "3=5\n");
  Lines lines;
  // The bare line adds its 5 characters to the result although it gives no entry. Duplicate keys
  // are both delivered, in file order.
  EXPECT_EQ(settings.ReadSection("prodmap", 10000, &lines), 29);
  const Lines expected = {{"D01", "D05"}, {"D 2", "X Y"}, {"D01", "D06"}};
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(settings.ReadSection("PRODMAP", 30, &lines), 29) << "exactly fits";
  EXPECT_EQ(lines, expected);
  // When the text does not fit, the result is the buffer size less 2, here 29 - 2 = 27. The first
  // three lines take 8 + 8 + 5 = 21 characters, which leaves 6 for "D01=D06": an entry that is cut
  // short is dropped, not returned with a wrong value.
  EXPECT_EQ(settings.ReadSection("PRODMAP", 29, &lines), 27) << "one short";
  EXPECT_EQ(lines, (Lines{{"D01", "D05"}, {"D 2", "X Y"}}));

  // The vector still holds entries from the call before, so this also checks that a missing
  // section clears it.
  EXPECT_EQ(settings.ReadSection("Missing", 10000, &lines), 0);
  EXPECT_TRUE(lines.empty());
  // Size less 2 would be -1 here; the result must not fall below 0.
  EXPECT_EQ(settings.ReadSection("CHAIRMAP", 1, &lines), 0);
}

TEST_F(SettingsFileTest, SectionCountsCharactersNotBytes) {
  const SettingsFile settings = LoadText("[S]\n\xC3\xA9=\xC3\xB1\n");
  Lines lines;
  // Three characters and a terminator make 4; counted in bytes the line would be 5 + 1 = 6.
  EXPECT_EQ(settings.ReadSection("S", 100, &lines), 4);
  EXPECT_EQ(lines, (Lines{{"\xC3\xA9", "\xC3\xB1"}}));
}

// Covers a section that holds just a comment and one whose header is the last line of the file.
TEST_F(SettingsFileTest, EmptySectionGivesZero) {
  const SettingsFile settings = LoadText("[PRODMAP]\n; nothing yet\n[CHAIRMAP]\n");
  Lines lines;
  EXPECT_EQ(settings.ReadSection("PRODMAP", 10000, &lines), 0);
  EXPECT_EQ(settings.ReadSection("CHAIRMAP", 10000, &lines), 0);
}

// The expected text is made by editing the original in step with each write, so comments, blank
// lines, spacing, the odd line and CRLF endings must all survive. The steps build on each other
// and cannot be reordered.
TEST_F(SettingsFileTest, WriteChangesOnlyItsLine) {
  const std::string original =
      "; practice settings\r\n"
      "[DATABASE]\r\n"
      "Engine = sqlite   ; engine\r\n"
      "\r\n"
      "; charting follows\r\n"
      "[Charting]\r\n"
      "SelSite1=Main\r\n"
      "odd line kept\r\n"
      "SelSite2 =  Old  \r\n"
      "\r\n"
      "; last section\r\n"
      "[SYSTEM]\r\n"
      "DocumentDir=\r\n";
  SettingsFile settings = LoadText(original);
  std::string error;

  // The key is given in lower case but matches "SelSite2 =  Old  ". Only the value is replaced:
  // the file keeps its own spelling of the name and the blanks on both sides.
  ASSERT_TRUE(settings.WriteString("CHARTING", "selsite2", "Lab", &error)) << error;
  std::string expected = original;
  expected.replace(expected.find("Old"), 3, "Lab");
  EXPECT_EQ(test::ReadTextFile(path_), expected);

  ASSERT_TRUE(settings.WriteString("CHARTING", "SelSite3", "North", &error)) << error;
  // A new key goes right after the section's last setting, ahead of the blank line and the comment
  // that lead to the next section. The search finds the line end after SelSite2, and the text
  // inserted before it starts with its own CRLF.
  expected.insert(expected.find("\r\n", expected.find("SelSite2")), "\r\nSelSite3=North");
  EXPECT_EQ(test::ReadTextFile(path_), expected);

  ASSERT_TRUE(settings.WriteString("SYSTEM", "DocumentDir", "/docs", &error)) << error;
  // "DocumentDir=" is 12 characters long, so the value lands directly behind the equals sign.
  expected.insert(expected.find("DocumentDir=") + 12, "/docs");
  EXPECT_EQ(test::ReadTextFile(path_), expected);

  ASSERT_TRUE(settings.WriteString("NEW", "Key", "v", &error)) << error;
  // A new section goes to the end of the file, set off by a blank line and with the CRLF endings
  // the file already uses.
  expected += "\r\n[NEW]\r\nKey=v\r\n";
  EXPECT_EQ(test::ReadTextFile(path_), expected);

  // The object reads what it wrote, and a fresh load reads the same.
  EXPECT_EQ(settings.ReadString("Charting", "SelSite3", ""), "North");
  SettingsFile reloaded;
  ASSERT_TRUE(reloaded.Load(path_, &error)) << error;
  EXPECT_EQ(reloaded.ReadString("charting", "SelSite2", ""), "Lab");
  EXPECT_EQ(reloaded.ReadString("NEW", "KEY", ""), "v");
  // A semicolon starts a comment only at the beginning of a line; later in a line it belongs to
  // the value.
  EXPECT_EQ(reloaded.ReadString("DATABASE", "Engine", ""), "sqlite   ; engine");
}

// Both objects load the same text, then second adds SelSite2. The write through first must start
// from the file as it is now: writing back what first loaded would lose that line.
TEST_F(SettingsFileTest, WriteKeepsChangesMadeSinceLoad) {
  SettingsFile first = LoadText("[CHARTING]\nSelSite1=Main\n");
  SettingsFile second;
  std::string error;
  ASSERT_TRUE(second.Load(path_, &error)) << error;
  ASSERT_TRUE(second.WriteString("CHARTING", "SelSite2", "Lab", &error)) << error;
  ASSERT_TRUE(first.WriteString("CHARTING", "SelSite3", "North", &error)) << error;
  EXPECT_EQ(test::ReadTextFile(path_),
            "[CHARTING]\nSelSite1=Main\nSelSite2=Lab\nSelSite3=North\n");
}

TEST_F(SettingsFileTest, RemoveEntryTakesOutItsLineAloneAndAMissingEntryIsNoFault) {
  struct Case {
    const char* key;
    const char* after;
  };
  // The key to remove also stands in [SYSTEM], in other case, and must stay there. The text ends
  // without a line break, which the removal must not add.
  const std::string text = "; office\r\n[CHARTING]\r\nSelSite1=Main\r\nselsite2 = Lab\r\n\r\n[SYSTEM]\r\nSelSite2=x";
  // The SelSite9 row points into text, so text has to outlive this table.
  const std::vector<Case> cases = {
      {"SelSite2", "; office\r\n[CHARTING]\r\nSelSite1=Main\r\n\r\n[SYSTEM]\r\nSelSite2=x"},
      {"SelSite1", "; office\r\n[CHARTING]\r\nselsite2 = Lab\r\n\r\n[SYSTEM]\r\nSelSite2=x"},
      {"SelSite9", text.c_str()},
  };
  for (const Case& c : cases) {
    // Loads the full text again for each case, as the case before may have removed a line.
    SettingsFile settings = LoadText(text);
    std::string error;
    // Removing a key that is not there succeeds and leaves the file as it was.
    ASSERT_TRUE(settings.RemoveEntry("CHARTING", c.key, &error)) << error;
    EXPECT_EQ(test::ReadTextFile(path_), c.after) << c.key;
    EXPECT_FALSE(settings.HasKey("CHARTING", c.key)) << c.key;
  }
}

TEST_F(SettingsFileTest, WriteCreatesMissingFile) {
  const std::string path = dir_.File("clinora.ini");
  SettingsFile settings;
  std::string error;
  // The load fails, yet the object remembers the path: WriteString takes none and still creates
  // the file there. A new file gets LF endings and no blank line before its first section.
  EXPECT_FALSE(settings.Load(path, &error));
  ASSERT_TRUE(settings.WriteString("CHARTING", "SelSite1", "Main", &error)) << error;
  EXPECT_EQ(test::ReadTextFile(path), "[CHARTING]\nSelSite1=Main\n");
}

// Each row would read back as something else than was written: a line break in a value could open
// a new section, an equals sign would split the name, and a leading blank would be trimmed off.
TEST_F(SettingsFileTest, WriteRefusesTextThatWouldBreakTheFile) {
  const std::string original = "[CHARTING]\nSelSite1=Main\n";
  SettingsFile settings = LoadText(original);
  struct Case {
    const char* section;
    const char* key;
    // A std::string with an explicit length, because a C string would end at the NUL in one of the
    // values.
    std::string value;
  };
  const Case cases[] = {
      {"CHARTING", "SelSite1", "Lab\n[DATABASE]\nPath=/etc/passwd"},
      {"CHARTING", "SelSite1", "Lab\rX"},
      {"CHARTING", "SelSite1", std::string("Lab\0X", 5)},
      {"CHARTING", "Sel=Site", "x"},
      {"CHARTING", "", "x"},
      {"CHARTING", " SelSite1", "x"},
      {"CHARTING", ";SelSite1", "x"},
      {"CHARTING", "[SelSite1", "x"},
      {"CHART]ING", "SelSite1", "x"},
      {"", "SelSite1", "x"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(settings.WriteString(c.section, c.key, c.value, &error))
        << c.section << "/" << c.key;
    EXPECT_NE(error.find(path_), std::string::npos) << error;
  }
  EXPECT_EQ(test::ReadTextFile(path_), original);
}

TEST_F(SettingsFileTest, WriteLeavesAFileThatIsNotTextAlone) {
  SettingsFile settings = LoadText("[CHARTING]\nSelSite1=Main\n");
  // The explicit length keeps the NUL byte in the text.
  const std::string binary("[CHARTING]\nSelSite1=Main\0\n", 25);
  ASSERT_TRUE(test::WriteTextFile(path_, binary));
  std::string error;
  // The write reads the file again, finds the NUL byte and gives up before changing anything. The
  // settings loaded earlier stay usable.
  EXPECT_FALSE(settings.WriteString("CHARTING", "SelSite2", "Lab", &error));
  EXPECT_NE(error.find("line 2: contains a NUL byte"), std::string::npos) << error;
  EXPECT_EQ(test::ReadTextFile(path_), binary);
  EXPECT_EQ(settings.ReadString("CHARTING", "SelSite1", ""), "Main") << "keeps what it had";
}

// Offices' files carry lines the practice system passes over without a word;
// each is skipped, the settings around it are read, and the line is named.
TEST_F(SettingsFileTest, LinesThePracticeSystemSkipsAreSkipped) {
  struct Case {
    std::string text;
    std::vector<std::string> skipped;  // what SkippedLines() says
    long a;                            // [TESSEL] A, 0 = default
    long b;                            // [TESSEL] B
  };
  // An unclosed header does not change the current section: after "[PRODMAP" B still belongs to
  // [TESSEL], and after an unclosed first header A belongs to none. "[ ]" does end the section, so
  // B below it is not read.
  const Case cases[] = {
      {"Logging=1\n[TESSEL]\nA=1\nB=2\n", {"line 1: setting before the first [section]"}, 1, 2},
      {"Tessel settings, copied from the old server\n[TESSEL]\nA=1\n", {"line 1: text before the first [section]"},
       1, 0},
      {"[TESSEL]\nA=1\n=5\nB=2\n", {"line 3: setting without a name"}, 1, 2},
      {"[TESSEL]\nA=1\n \t= 5\nB=2\n", {"line 3: setting without a name"}, 1, 2},
      {"[TESSEL]\nA=1\n[PRODMAP\nB=2\n", {"line 3: section header without closing ']'"}, 1, 2},
      {"[TESSEL\nA=1\n[TESSEL]\nB=2\n",
       {"line 1: section header without closing ']'", "line 2: setting before the first [section]"}, 0, 2},
      {"[TESSEL]\nA=1\nnot a setting\nB=2\n", {"line 3: not a setting (no '=')"}, 1, 2},
      {"[TESSEL]\nA=1\n[ ]\nB=2\n",
       {"line 3: section header without a name (the settings under it are not read)"}, 1, 0},
  };
  for (const Case& c : cases) {
    const SettingsFile settings = LoadText(c.text);
    EXPECT_EQ(settings.SkippedLines(), c.skipped) << c.text;
    EXPECT_EQ(settings.ReadLong("TESSEL", "A", 0), c.a) << c.text;
    EXPECT_EQ(settings.ReadLong("TESSEL", "B", 0), c.b) << c.text;
    // Settings outside a named section must not become reachable under an empty name.
    EXPECT_EQ(settings.ReadString("", "", "none"), "none") << c.text;
  }
  // Comments and blank lines are normal content and are not reported, even before the first
  // section.
  EXPECT_TRUE(LoadText("; only a comment\n\n[TESSEL]\nA=1\n").SkippedLines().empty());
}

TEST_F(SettingsFileTest, SkippedLinesInASectionCountLikeWindowsButGiveNoEntry) {
  // "=D05" and "[X" are delivered by Windows as lines of their own (4 + 1 and
  // 2 + 1 characters): they count towards the buffer but map nothing.
  const SettingsFile settings = LoadText("[PRODMAP]\nD01=D02\n=D05\n[X\nD03=D04\n");
  Lines lines;
  // 8 for "D01=D02", 5 and 3 for the two skipped lines, 8 for "D03=D04": 24.
  EXPECT_EQ(settings.ReadSection("PRODMAP", 10000, &lines), 24);
  EXPECT_EQ(lines, (Lines{{"D01", "D02"}, {"D03", "D04"}}));
}

TEST_F(SettingsFileTest, TabsAroundNamesAndValuesAreTrimmed) {
  const SettingsFile settings = LoadText("\t[\tTESSEL\t]\t\n\tChartMode\t=\t0\t\n\tChartSuffix\t=\tB\t\n");
  EXPECT_EQ(settings.ReadLong("TESSEL", "ChartMode", 1), 0);
  EXPECT_EQ(settings.ReadString("TESSEL", "ChartSuffix", "A"), "B");
  Lines lines;
  // Sizes are taken after trimming: "ChartMode=0" is 11 + 1 and "ChartSuffix=B" is 13 + 1,
  // together 26.
  EXPECT_EQ(settings.ReadSection("TESSEL", 100, &lines), 26);
  EXPECT_EQ(lines, (Lines{{"ChartMode", "0"}, {"ChartSuffix", "B"}}));
}

TEST_F(SettingsFileTest, LoadFailuresNameTheFileAndTheProblem) {
  const std::string binary = dir_.File("binary.ini");
  ASSERT_TRUE(test::WriteTextFile(binary, std::string("[TESSEL]\nA=1\nB=\0\x01\x02", 18)));
  SettingsFile settings;
  std::string error;
  EXPECT_FALSE(settings.Load(binary, &error));
  EXPECT_NE(error.find(binary), std::string::npos) << error;
  EXPECT_NE(error.find("line 3: contains a NUL byte"), std::string::npos) << error;
  // A=1 stands before the bad byte, but a failed load keeps nothing of the file.
  EXPECT_EQ(settings.ReadString("TESSEL", "A", "default"), "default");

  const std::string missing = dir_.File("absent.ini");
  EXPECT_FALSE(settings.Load(missing, &error));
  EXPECT_EQ(error, "settings file " + missing + " not found");

  EXPECT_FALSE(settings.Load(dir_.path().string(), &error));
  EXPECT_NE(error.find(dir_.path().string()), std::string::npos) << error;
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST_F(SettingsFileTest, LoadFailsOnUnreadableFile) {
  // Permission bits do not stop root, so the load would succeed and the test would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = dir_.File("locked.ini");
  ASSERT_TRUE(test::WriteTextFile(path, "[TESSEL]\nA=1\n"));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  SettingsFile settings;
  std::string error;
  EXPECT_FALSE(settings.Load(path, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
}

// Without skipping the three mark bytes, the first line would not start with a bracket and A would
// stand outside any section. An empty file loads without error, unlike a missing one.
TEST_F(SettingsFileTest, AcceptsByteOrderMarkAndEmptyFile) {
  const SettingsFile bom = LoadText("\xEF\xBB\xBF[TESSEL]\nA=1\n");
  EXPECT_EQ(bom.ReadLong("TESSEL", "A", 0), 1);
  const SettingsFile empty = LoadText("");
  EXPECT_EQ(empty.ReadString("TESSEL", "A", "d"), "d");
}

}  // namespace
}  // namespace tessel
