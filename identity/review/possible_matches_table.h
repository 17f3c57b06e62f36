#pragma once
// The possible-matches list as a table of the run report: the first
// candidates, best first, with the file that holds them all.

#include <string>

#include "context/run_report.h"
#include "identity/review/possible_matches.h"

namespace tessel {

// How many candidates the report shows; the file has every one.
inline constexpr size_t kPossibleMatchesShown = 100;

// The table of `list`, whose whole list is the file `fileName`.
ReportTable PossibleMatchesTable(const PossibleMatchList& list, const std::string& fileName);

}  // namespace tessel
