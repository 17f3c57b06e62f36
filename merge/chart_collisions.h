#pragma once
// Chart numbers that ChartMode 0 (the first nine characters and the suffix)
// and ChartMode 2 (the number kept) would give to two patients: where FROM
// numbers become one another's, or one INTO carries already. Found before
// the merge writes anything; the other mode hands out numbers that are free.

#include <cstdint>
#include <string>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

// One chart number INTO would carry more than once, with the FROM patients
// that would be given it and the INTO patients that carry it already.
struct ChartCollision {
  std::string number;
  std::vector<int64_t> fromPatients;
  std::vector<int64_t> intoPatients;
};

// The collisions a merge under ctx.ChartMode would make if every active FROM
// patient of an active account were added as new, in number order; none in
// ChartMode 1. False with *error when a practice cannot be read.
[[nodiscard]] bool FindChartCollisions(MergeContext& ctx, std::vector<ChartCollision>* collisions,
                                       std::string* error);

// "000001 (FROM 3, 9; INTO 7)".
std::string DescribeCollision(const ChartCollision& collision);

}  // namespace tessel
