#pragma once
// The possible-matches list as a file: possible-matches-<date>.csv in the
// working directory, one line per candidate, with a header line.

#include <string>

#include "identity/review/possible_matches.h"

namespace tessel {

// <workDir>/possible-matches-<date>.csv
std::string PossibleMatchesPath(const std::string& workDir, LDate date);

// The name as the list shows it: "Last, First", with the listed name in
// parentheses when it is another: "Smith, Robert (Bob)".
std::string ListName(const MatchSide& side);

// Writes `list` to `path`, replacing the file as a whole (a new file renamed
// over the old one, so a reader never sees half a list). Columns: FROM
// PAT_ID, chart, name and birth date; the same of the INTO candidate; rank;
// score; the fields that agree; those that differ; the chart number the
// FROM patient got in INTO (when the merge moved it). Texts are quoted
// (CsvField). False with *error when the file cannot be written; an old file
// is then left as it was.
[[nodiscard]] bool WritePossibleMatches(const std::string& path, const PossibleMatchList& list, std::string* error);

}  // namespace tessel
