/*
 * Estimates from a sample how much of FROM is already in INTO. One query counts the active FROM
 * patients, the count sets a step, and a second query walks the same patients in id order, looking
 * up one in each step in INTO. The walk and the lookups use separate cursors, so a lookup can be
 * opened and closed while the walk stays open.
 */
#include "app/merge_traces.h"

#include <string>

#include "merge/chart_numbers.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

constexpr size_t kNameSize = 26;  // PAT_LNAME and the terminator

// Shared by the count and the walk, so that the step is worked out from the same set of rows it is
// applied to.
constexpr const char* kActiveFromPatients =
    " FROM %sPATIENT p, %sACCOUNT a WHERE a.ACC_ID = p.PAT_ACCID AND a.acc_delete_date = 0 AND p.PAT_DELETE_DATE <= 0";

long CountActiveFromPatients(GenDB& from) {
  long count = 0;
  if (from.dbOpenQuery(from.Prefixed(std::string("SELECT COUNT(*)") + kActiveFromPatients), cursor::kRows) &&
      from.dbFetch(Fetch::First, cursor::kRows) == 0) {
    count = static_cast<long>(from.dbGetLong(1, cursor::kRows));
  }
  from.dbCloseQuery(cursor::kRows);
  return count;
}

}  // namespace

MergeTraces FindMergeTraces(MergeContext& ctx) {
  MergeTraces traces;
  GenDB& from = *ctx.FromDb;
  GenDB& into = *ctx.IntoDb;
  const long active = CountActiveFromPatients(from);
  // A failed count is 0 too: nothing is checked, and MostlyMerged is then false.
  if (active <= 0) return traces;
  // Every step-th patient, from the first: the same ones at every start.
  const long step = (active + kTracesChecked - 1) / kTracesChecked;
  const std::string lookup = into.Prefixed(
      "SELECT PAT_ID FROM %sPATIENT WHERE PAT_OLDHSCNUM = ? AND PAT_LNAME = ? AND PAT_BIRTHDATE = ? ORDER BY PAT_ID");
  if (from.dbOpenQuery(
          from.Prefixed(std::string("SELECT p.PAT_ID, p.PAT_LNAME, p.PAT_BIRTHDATE") + kActiveFromPatients +
                        " ORDER BY p.PAT_ID"),
          cursor::kRows)) {
    long row = 0;
    for (int rc = from.dbFetch(Fetch::First, cursor::kRows); rc == 0;
         rc = from.dbFetch(Fetch::Next, cursor::kRows), ++row) {
      // Skipped rows still advance `row`. With 450 active patients the step is 3, so rows 0, 3,
      // ... 447 are looked up, 150 in all; rounding the step up keeps the sample within
      // kTracesChecked.
      if (row % step != 0) continue;
      ++traces.checked;
      const SqlParams key = {OldHscNumber(ctx, static_cast<long>(from.dbGetLong(1, cursor::kRows))),
                             from.dbGetString(2, kNameSize, cursor::kRows), from.dbGetLong(3, cursor::kRows)};
      if (into.dbOpenQuery(lookup, cursor::kLookup, key) && into.dbFetch(Fetch::First, cursor::kLookup) == 0) {
        ++traces.traced;
        // When several INTO patients match, this is the one with the lowest PAT_ID.
        traces.lastIntoPatient = into.dbGetLong(1, cursor::kLookup);
      }
      into.dbCloseQuery(cursor::kLookup);
    }
  }
  from.dbCloseQuery(cursor::kRows);
  return traces;
}

}  // namespace tessel
