#pragma once
// The traces an earlier merge of FROM left in INTO, whatever the run journal
// says: every patient a merge adds carries its FROM number in PAT_OLDHSCNUM
// (OldHscNumber, under the chart mode of the run) with the FROM patient's
// name and birth date. When most of FROM's active patients have such a
// patient in INTO, merging FROM again would add them a second time.

#include <cstdint>

#include "context/merge_context.h"

namespace tessel {

// At most this many active FROM patients are looked up, spread evenly over
// them in id order: one indexed lookup each, however large FROM is.
inline constexpr long kTracesChecked = 200;

struct MergeTraces {
  long checked = 0;            // active FROM patients looked up
  long traced = 0;             // of them, those INTO holds a copy of
  int64_t lastIntoPatient = 0; // the INTO patient of the last one traced; 0 = none

  // True when at least half of those checked are in INTO already.
  bool MostlyMerged() const { return traced > 0 && traced * 2 >= checked; }
};

// Looks up the active FROM patients (not deleted, of accounts not deleted)
// in INTO by their trace, PAT_LNAME and PAT_BIRTHDATE. A query that fails
// counts as no trace.
MergeTraces FindMergeTraces(MergeContext& ctx);

}  // namespace tessel
