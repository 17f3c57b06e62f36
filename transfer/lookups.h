#pragma once
// The INTO lookups of the claim, plan, office-charge, chart and perio
// transfers: their duplicate tests, the claim counter and the procedure
// map. Each one seeks an index of INTO, so a merge does not slow down as INTO
// grows (tests/merge/lookup_plans_test.cc reads SQLite's plans of them all).
// "%s" stands before every table, "?" for every value.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/db/gen_db.h"

namespace tessel::lookup {

// A perio row of the chart patient for the same day and tooth.
inline constexpr const char* kPerioDuplicate =
    "SELECT PERIOP2_AutoDec FROM %sPERIOP2 where PERIOP2_PID = ? and PERIOP2_Day = ? and PERIOP2_Tooth = ? "
    "AND PERIOP2_Status = 0 ORDER BY PERIOP2_AutoDec";

struct Named {
  const char* name;
  const char* sql;
};
// Every lookup above, by name.
std::span<const Named> All();

// Column 1 of the first row that `sql` (prefixed for `db`) gives on `cursor`;
// nothing when there is no row or the query cannot run.
std::optional<int64_t> FirstLong(GenDB& db, int cursor, std::string_view sql, const SqlParams& params);

}  // namespace tessel::lookup
