#pragma once
// The state of one merge run that the driver, the account loops and the
// per-patient steps share: the chart-number counter, the chart-number lines of
// the account being merged, the family decision of that account, and why the
// run stopped when it did.

#include <string>
#include <utility>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

// What the family loop decided for the account being merged.
struct FamilyDecision {
  // KEEP: the unmatched members join the INTO account of the guarantor's match.
  bool kept = false;
  long intoAccountId = 0;     // the kept INTO account; 0 when not kept
  long guarantorIntoId = 0;   // the INTO match of the family's guarantor; 0 = none
};

struct MergeRun {
  explicit MergeRun(MergeContext& context) : ctx(context) {}

  MergeContext& ctx;

  // The chart-number counter (ChartMode 1): the last number handed out.
  long chartCounter = 0;
  // Whether INTO has the SYSPARM row that holds the counter.
  bool counterRowExists = false;

  // The "<old>,<new>" chart-number lines of the account being merged; they go
  // to the chart-number file once the account is committed, so the file never
  // names a move that INTO does not hold.
  std::vector<std::pair<std::string, std::string>> chartLines;

  FamilyDecision family;

  // Set when the run had to stop (a database failed): what to tell the operator.
  std::string failure;
};

// True when either database has failed in a way that must stop the run.
inline bool DatabaseBroken(const MergeContext& ctx) {
  return (ctx.IntoDb && ctx.IntoDb->Broken()) || (ctx.FromDb && ctx.FromDb->Broken());
}

}  // namespace tessel
