// The possible-matches list as the run report shows it: the first
// candidates with both patients, the score and the fields, and the file
// that holds them all.
#include <gtest/gtest.h>

#include "identity/review/possible_matches_table.h"

namespace tessel {
namespace {

TEST(PossibleMatchesTable, ShowsTheFirstCandidatesAndNamesTheFileWithAll) {
  PossibleMatchList list;
  list.reviewed = 40;
  list.listed = 2;
  PossibleMatch match;
  match.from = {7, "010007", "SMITH", "ROBERT", "BOB", 19800102, ""};
  match.into = {91, "000091", "SMITH", "BOB", "", 19800201, ""};
  match.rank = 1;
  match.score = 12.34;
  list.matches.assign(kPossibleMatchesShown + 5, match);

  const ReportTable table = PossibleMatchesTable(list, "possible-matches-20261218.csv");
  EXPECT_EQ(table.title, "Possible matches");
  EXPECT_NE(table.note.find("2 of the 40 FROM patients"), std::string::npos) << table.note;
  EXPECT_NE(table.note.find("possible-matches-20261218.csv holds all 105 candidates; the first 100 are shown"),
            std::string::npos)
      << table.note;
  ASSERT_EQ(table.rows.size(), kPossibleMatchesShown);
  ASSERT_EQ(table.rows[0].size(), table.headers.size());
  EXPECT_EQ(table.rows[0][0].rfind("SMITH, ROBERT (BOB), born ", 0), 0u) << table.rows[0][0];
  EXPECT_NE(table.rows[0][0].find("(chart 010007, PAT_ID 7)"), std::string::npos) << table.rows[0][0];
  EXPECT_EQ(table.rows[0][2], "1");
  EXPECT_EQ(table.rows[0][3], "12.3");

  EXPECT_EQ(table.rows[0][0].find("now chart"), std::string::npos) << table.rows[0][0];

  list.matches.resize(1);
  EXPECT_NE(PossibleMatchesTable(list, "f.csv").note.find("holds all 1 candidates."), std::string::npos);
  // A FROM patient the merge moved is shown with the chart it got in INTO.
  list.matches[0].from.chartInInto = "000123";
  const std::string moved = PossibleMatchesTable(list, "f.csv").rows[0][0];
  EXPECT_NE(moved.find("(chart 010007, PAT_ID 7); now chart 000123 in INTO"), std::string::npos) << moved;
}

}  // namespace
}  // namespace tessel
