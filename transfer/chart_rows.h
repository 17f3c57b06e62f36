#pragma once
// Reading FROM's chart rows (TREATME2, GRAPHP2, PERIOP2, PROCEDU2, NOTES2,
// DETAIL2) for the transfers that copy them: "SELECT *" read by column
// number into a record of the row's kind.

#include <functional>
#include <string_view>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

// Reads the current row of `cursor` on `db` into `rec` (of its kind). False
// when a number of the row does not fit its column (the copy would hold
// another number); the row is then logged as
// "*** NOT READ : <TABLE> <number> : <COLUMN> OUT OF RANGE" and left out.
bool ReadChartRow(MergeContext& ctx, GenDB& db, int cursor, Record& rec);

// Reads the first row of `sql` ("%s" before each table) on FROM into *row,
// which gives the kind. False when there is no row or it cannot be read.
// Closes the cursor.
bool ReadFromChartRow(MergeContext& ctx, int cursor, std::string_view sql, const SqlParams& params, Record* row);

// The rows of `sql` on FROM, in the query's order, read into records of
// `kind`; a row that cannot be read is left out. A query that cannot run is
// logged ("*** NOT READ : <TABLE> : <reason>") and gives no rows. The cursor
// is closed when this returns.
std::vector<Record> FromChartRows(MergeContext& ctx, int cursor, Kind kind, std::string_view sql,
                                  const SqlParams& params);

// Calls `each` for every row of FromChartRows (the cursor is free again by
// then).
void ForEachFromChartRow(MergeContext& ctx, int cursor, Kind kind, std::string_view sql, const SqlParams& params,
                         const std::function<void(Record&)>& each);

}  // namespace tessel
