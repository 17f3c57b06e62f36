/*
 * Builds the report's short view of the list: a note with the totals, then one row per candidate
 * up to the limit. Names and birth dates are written as in the CSV file, through the same
 * ListName.
 */
#include "identity/review/possible_matches_table.h"

#include <cstdio>

#include "identity/review/possible_matches_file.h"
#include "platform/util/dates.h"

namespace tessel {

namespace {

std::string Side(const MatchSide& side) {
  return ListName(side) + ", born " + ldate_to_str2(side.birth) + " (chart " + side.chart + ", PAT_ID " +
         std::to_string(side.id) + ")" + (side.chartInInto.empty() ? "" : "; now chart " + side.chartInInto + " in INTO");
}

}  // namespace

ReportTable PossibleMatchesTable(const PossibleMatchList& list, const std::string& fileName) {
  ReportTable table;
  table.title = "Possible matches";
  // The note counts two things: `listed` is FROM patients, matches.size() is candidates. One
  // patient with three candidates adds 1 to the first and 3 to the second.
  table.note = std::to_string(list.listed) + " of the " + std::to_string(list.reviewed) +
               " FROM patients the matching rules left unmatched may be INTO patients: check them by hand. " +
               fileName + " holds all " + std::to_string(list.matches.size()) + " candidates" +
               (list.matches.size() > kPossibleMatchesShown
                    ? "; the first " + std::to_string(kPossibleMatchesShown) + " are shown here."
                    : ".");
  table.headers = {"FROM patient", "INTO candidate", "Rank", "Score", "Agree", "Differ"};
  // The limit counts candidates, not patients, so the last group shown may be cut short.
  for (size_t i = 0; i < list.matches.size() && i < kPossibleMatchesShown; ++i) {
    const PossibleMatch& match = list.matches[i];
    char score[32];
    std::snprintf(score, sizeof score, "%.1f", match.score);
    table.rows.push_back({Side(match.from), Side(match.into), std::to_string(match.rank), score,
                          AgreeingFields(match.comparison), DifferingFields(match.comparison)});
  }
  return table;
}

}  // namespace tessel
