// The code maps: producer codes, chairs and chart sites as loaded from
// TESSEL.ini and the two practices, and the provider lookups over the chart
// provider cursors.

#include <gtest/gtest.h>

#include <regex>

#include "app/settings_reader.h"
#include "context/code_maps.h"
#include "platform/util/dates.h"
#include "tests/app/shell_fixture.h"

namespace tessel {
namespace {

using test::Shell;
using test::WorkFolder;

// The run log is found by today's date, so the text is that of the current day's log in this
// folder.
std::string LogText(const WorkFolder& folder) {
  return test::ReadTextFile(RunLogPath(folder.Path(), ldate_today()));
}

// A full code is looked up as it stands, and a short one without its leading letter, so "01" finds
// D01=D05 and gives "05", while "07" finds H07=HX and gives "X". An unmapped full code keeps its
// first letter, as "D02" gives "D99". Case matters, codes in the map are cut to four characters,
// and an empty code stays empty.
TEST(MapCode, FullAndTwoCharacterCodes) {
  // Blanks and tabs around a code are the file's layout, not the code.
  WorkFolder folder("[TESSEL]\n[PRODMAP]\nD01=D05\nH07=HX\nbare line\nD0123=H4567\n \tD03 =\tD04 \n");
  Shell shell(folder);
  MergeContext& ctx = shell.ctx();
  struct Case {
    std::string code;
    bool full;
    std::string expected;
  };
  const Case cases[] = {
      {"D01", true, "D05"}, {"01", false, "05"},  {"D02", true, "D99"}, {"02", false, "99"},
      {"07", false, "X"},   {"H07", true, "HX"},  {"d01", true, "d99"}, {"D012", true, "H456"},
      {"D0", true, "D99"},  {"", true, ""},       {"", false, ""},    {"D03", true, "D04"},
      {"03", false, "04"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapCode(ctx, c.code, c.full), c.expected) << c.code << " full=" << c.full;
    // The result is also left in the context, where it must agree with the returned value.
    EXPECT_EQ(ctx.MapResult, c.expected) << c.code;
  }
}

TEST(MapCode, OnlyTheFirst99LinesAreUsed) {
  std::string ini = "[TESSEL]\n[PRODMAP]\n";
  for (int i = 1; i <= 100; ++i) ini += "D" + std::to_string(100 + i) + "=H" + std::to_string(100 + i) + "\n";
  WorkFolder folder(ini);
  Shell shell(folder);
  EXPECT_EQ(MapCode(shell.ctx(), "D199", true), "H199");
  EXPECT_EQ(MapCode(shell.ctx(), "D200", true), "D99");
}

TEST(MapCode, ASectionTooLargeForItsBufferIsIgnored) {
  // 1000 lines of 10 characters with their terminators: more than 9997.
  std::string ini = "[TESSEL]\n[PRODMAP]\nD01=D05\n";
  for (int i = 1000; i < 2000; ++i) ini += "X" + std::to_string(i) + "=ABCD\n";
  WorkFolder folder(ini);
  Shell shell(folder);
  // D01 is the first line of the section, so a read that was merely cut short would still have
  // found it. Getting D99 shows that the whole section was dropped.
  EXPECT_EQ(MapCode(shell.ctx(), "D01", true), "D99");
  EXPECT_TRUE(shell.ctx().ProdMap[0].from.empty());
}

// A mapping to 0 counts as a mapping, so chair 4 gives 0. A chair that is not in the table comes
// back unchanged.
TEST(MapChair, MappedUnmappedAndTheEndOfTheTable) {
  WorkFolder folder("[TESSEL]\n[CHAIRMAP]\n3=5\n4=0\nx=7\n6=8\n");
  Shell shell(folder);
  EXPECT_EQ(MapChair(shell.ctx(), 3), 5);
  EXPECT_EQ(MapChair(shell.ctx(), 4), 0);
  EXPECT_EQ(MapChair(shell.ctx(), 6), 6);  // after "x=7", whose from 0 ends the table
  EXPECT_EQ(MapChair(shell.ctx(), 0), 0);
}

TEST(MapChair, OnlyTheFirst60LinesAreUsed) {
  std::string ini = "[TESSEL]\n[CHAIRMAP]\n";
  for (int i = 1; i <= 61; ++i) ini += std::to_string(i) + "=" + std::to_string(100 + i) + "\n";
  WorkFolder folder(ini);
  Shell shell(folder);
  EXPECT_EQ(MapChair(shell.ctx(), 60), 160);
  EXPECT_EQ(MapChair(shell.ctx(), 61), 61);
}

// A site has two codes, 73 and up or 2000 and up, both counting from SelSite1. FROM's Lab is new
// and takes INTO's free second place, so 73 becomes 74. FROM's Main matches INTO's "main" in first
// place, so 74 becomes 73 and 2001 becomes 2000. Code 75 names a site that FROM has not set and
// gives 1000, while 12 and 83 are no site codes and pass unchanged.
TEST(MapSite, NewFromSitesAreAddedToIntoAndCodesMapped) {
  WorkFolder folder("[TESSEL]\n", "[CHARTING]\nSelSite1=main\n", "[CHARTING]\nSelSite1=Lab\nSelSite2=Main\n");
  const std::string untouched = test::ReadTextFile(folder.File("clinora.ini"));
  Shell shell(folder);
  MergeContext& ctx = shell.ctx();
  // The window has read the settings before anything was chosen: the new
  // site is mapped, but written only once a run starts.
  EXPECT_EQ(test::ReadTextFile(folder.File("clinora.ini")), untouched);
  EXPECT_EQ(MapSite(ctx, 73), 74);
  WriteHeldSites(ctx);
  EXPECT_NE(test::ReadTextFile(folder.File("clinora.ini")).find("SelSite2=Lab"), std::string::npos);
  EXPECT_TRUE(std::regex_search(LogText(folder), std::regex(R"(\] Lab SelSite2\n)"))) << LogText(folder);
  EXPECT_EQ(MapSite(ctx, 73), 74);
  EXPECT_EQ(MapSite(ctx, 2001), 2000);
  EXPECT_EQ(MapSite(ctx, 74), 73);
  EXPECT_EQ(MapSite(ctx, 83), 83);
  EXPECT_EQ(MapSite(ctx, 12), 12);
  EXPECT_EQ(MapSite(ctx, 75), 1000);
  EXPECT_EQ(LogText(folder).find("MAPPED TO"), std::string::npos);  // only with Report Info

  ctx.ReportInfo = true;
  ctx.CurPatient.Set(col::PAT_CHARTNO, "4711A");
  EXPECT_EQ(MapSite(ctx, 75), 1000);
  EXPECT_TRUE(std::regex_search(LogText(folder), std::regex(R"(\] 4711A CHART NOTES : 75 MAPPED TO 1000\n)")));

  // A second read finds the added site by name and writes nothing more.
  const std::string before = test::ReadTextFile(folder.File("clinora.ini"));
  ASSERT_TRUE(ReadSettings(ctx, folder.Path()));
  EXPECT_EQ(test::ReadTextFile(folder.File("clinora.ini")), before);
  EXPECT_EQ(MapSite(ctx, 73), 74);
}

// With ten INTO sites there is no free place, so the file stays as it was. Site7 is seventh in
// INTO, which makes 73 into 79 and 2000 into 2006.
TEST(MapSite, FullIntoSitesStillMatchByName) {
  std::string intoSites = "[CHARTING]\n";
  for (int i = 1; i <= 10; ++i) intoSites += "SelSite" + std::to_string(i) + "=Site" + std::to_string(i) + "\n";
  WorkFolder folder("[TESSEL]\n", intoSites, "[CHARTING]\nSelSite1=Site7\nSelSite2=Elsewhere\n");
  const std::string before = test::ReadTextFile(folder.File("clinora.ini"));
  Shell shell(folder);
  EXPECT_EQ(test::ReadTextFile(folder.File("clinora.ini")), before);
  EXPECT_EQ(MapSite(shell.ctx(), 73), 79);
  EXPECT_EQ(MapSite(shell.ctx(), 2000), 2006);
  EXPECT_EQ(MapSite(shell.ctx(), 74), 1000);  // no room for "Elsewhere"
}

// FROM's third site, Main, goes into INTO's empty first place and leaves Lab alone. Its codes 75
// and 2002 therefore become 73 and 2000.
TEST(MapSite, AGapInTheIntoSitesIsFilledAndNoSiteIsOverwritten) {
  WorkFolder folder("[TESSEL]\n", "[CHARTING]\nSelSite1=\nSelSite2=Lab\n", "[CHARTING]\nSelSite3=Main\n");
  Shell shell(folder);
  WriteHeldSites(shell.ctx());
  const std::string ini = test::ReadTextFile(folder.File("clinora.ini"));
  EXPECT_NE(ini.find("SelSite1=Main"), std::string::npos) << ini;
  EXPECT_NE(ini.find("SelSite2=Lab"), std::string::npos) << ini;
  EXPECT_EQ(MapSite(shell.ctx(), 75), 73);
  EXPECT_EQ(MapSite(shell.ctx(), 2002), 2000);
}

TEST(MapSite, AGapInTheFromSitesSkipsNoSiteAfterIt) {
  // Only SelSite2 and SelSite4 are set in FROM: both are still matched.
  WorkFolder folder("[TESSEL]\n", "[CHARTING]\nSelSite1=Lab\n", "[CHARTING]\nSelSite2=Lab\nSelSite4=Main\n");
  Shell shell(folder);
  WriteHeldSites(shell.ctx());
  // FROM's second site, Lab, is INTO's first, so 74 becomes 73. Main is fourth in FROM and is
  // added as INTO's second, so 76 becomes 74.
  EXPECT_EQ(MapSite(shell.ctx(), 74), 73);
  EXPECT_EQ(MapSite(shell.ctx(), 2001), 2000);
  EXPECT_EQ(MapSite(shell.ctx(), 76), 74);
  EXPECT_NE(test::ReadTextFile(folder.File("clinora.ini")).find("SelSite2=Main"), std::string::npos);
}

TEST(MapSite, NamesAreComparedIgnoringCaseAndCutTo20Characters) {
  WorkFolder folder("[TESSEL]\n", "[CHARTING]\nSelSite1=NORTH WING\n",
                    "[CHARTING]\nSelSite1=north wing\nSelSite2=A Very Long Site Name Indeed\n");
  Shell shell(folder);
  WriteHeldSites(shell.ctx());
  EXPECT_EQ(MapSite(shell.ctx(), 73), 73);
  // The line break in the searched text matters: it shows that the stored name ends after 20
  // characters.
  EXPECT_NE(test::ReadTextFile(folder.File("clinora.ini")).find("SelSite2=A Very Long Site Nam\n"), std::string::npos);
}

// Chart providers in both practices and the two cursors the merge set-up
// opens under TIER 3.
class ProviderMapTest : public ::testing::Test {
 protected:
  // Types 1 and 2 are dentists and hygienists, and type 3 is neither. INTO has two of each of the
  // first two, so falling back to the first can be told from finding a code. The rows and settings
  // are in place before the shell is made.
  ProviderMapTest() : folder_("[TESSEL]\n[PRODMAP]\nD01=D05\nH02=H09\n") {
    AddProvider(*folder_.into, 11, 1, "D05");
    AddProvider(*folder_.into, 12, 1, "D07");
    AddProvider(*folder_.into, 13, 2, "H03");
    AddProvider(*folder_.into, 14, 2, "H09");
    AddProvider(*folder_.from, 21, 1, "D01");
    AddProvider(*folder_.from, 22, 1, "D12");
    AddProvider(*folder_.from, 23, 2, "H02");
    AddProvider(*folder_.from, 24, 3, "X1");
    shell_ = std::make_unique<Shell>(folder_);
  }
  static void AddProvider(GenDB& db, long id, long type, const std::string& code) {
    ASSERT_TRUE(db.dbExecute("INSERT INTO PROVIDE2 (provide2_autodec, PROVIDE2_TYPE, PROVIDE2_CODE) VALUES (?, ?, ?)",
                             {int64_t{id}, int64_t{type}, code}));
  }
  // Kept out of the constructor so that a test can look at the lookups before the lists are
  // loaded.
  void OpenCursors() {
    std::string error;
    ASSERT_TRUE(LoadProviderLists(ctx(), &error)) << error;
  }
  MergeContext& ctx() { return shell_->ctx(); }

  // The folder is declared before the shell, so it is destroyed after it and outlives the shell
  // that was built on it.
  WorkFolder folder_;
  std::unique_ptr<Shell> shell_;
};

// A FROM provider is turned into its code, the code is mapped, and the result is looked up in
// INTO. A code that INTO lacks falls back to the first provider of the kind its letter names, so
// "H77" gives 13.
TEST_F(ProviderMapTest, ProvidersMapThroughTheirProducerCodes) {
  OpenCursors();
  struct Case {
    long from;
    long into;
  };
  const Case cases[] = {
      {21, 11},  // D01 -> D05
      {23, 14},  // H02 -> H09
      {22, 11},  // D12 -> D99, not there: the first dentist
      {24, 0},   // X1 -> X99: neither dentist nor hygienist
      {99, 99},  // not a FROM provider: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(MapProvider(ctx(), c.from), c.into) << c.from;
  // Every lookup starts from the first provider.
  EXPECT_EQ(MapProvider(ctx(), 21), 11);
  std::string code;
  EXPECT_TRUE(FromProviderCode(ctx(), 23, &code));
  EXPECT_EQ(code, "H02");
  EXPECT_EQ(FindProviderByCode(ctx(), "H77"), 13);
  EXPECT_EQ(FindProviderByCode(ctx(), "D07"), 12);
  EXPECT_EQ(FindProviderByCode(ctx(), ""), 0);
}

// Without the lists a provider id passes through unchanged, a code finds 0, and a failed code
// lookup leaves the caller's string as it was.
TEST_F(ProviderMapTest, WithoutTheListsNoProviderIsFound) {
  EXPECT_EQ(MapProvider(ctx(), 21), 21);
  EXPECT_EQ(FindProviderByCode(ctx(), "D05"), 0);
  std::string code = "unchanged";
  EXPECT_FALSE(FromProviderCode(ctx(), 21, &code));
  EXPECT_EQ(code, "unchanged");
}

// FROM's provider list comes from FROM's own tables, under FROM's own table
// prefix, whatever INTO's is.
TEST(ProviderMap, FromProvidersAreReadWithTheFromPrefix) {
  WorkFolder folder("[TESSEL]\n[PRODMAP]\nD01=D05\n");
  // The FROM practice is replaced by one whose tables have a prefix, and the settings file is
  // rewritten to match. Both happen before the shell is made, since it reads the settings when it
  // starts.
  folder.from = test::MakePractice(folder.dir, "fromp.db", "f_");
  folder.Write("clinora2.ini", test::PracticeDatabaseSection(folder.dir, "fromp.db", "f_"));
  Record intoProvider(Kind::ChartProvider);
  intoProvider.Set(col::PROVIDE2_CODE, "D05");
  const int64_t intoId = test::Insert(*folder.into, intoProvider);
  Record fromProvider(Kind::ChartProvider);
  fromProvider.Set(col::PROVIDE2_CODE, "D01");
  const int64_t fromId = test::Insert(*folder.from, fromProvider);
  Shell shell(folder);
  std::string error;
  ASSERT_TRUE(LoadProviderLists(shell.ctx(), &error)) << error;
  EXPECT_EQ(MapProvider(shell.ctx(), static_cast<long>(fromId)), intoId);
}

}  // namespace
}  // namespace tessel
