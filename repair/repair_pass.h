#pragma once
// What the two repair passes share: the walk over the FROM accounts (every
// active account, or [TESSEL] AccId alone) under the meter with its Cancel,
// the START and END lines, "Fix Completed!", and the INTO transaction that
// holds the changes of one patient, so that a pass ended at any moment
// leaves each patient repaired or not.

#include <functional>
#include <string>
#include <string_view>

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

struct RepairRun {
  explicit RepairRun(MergeContext& context) : ctx(context) {}
  MergeContext& ctx;
  // Set when the pass had to stop (a database failed): what to tell the operator.
  std::string failure;
};

// Runs the repair pass `name` ("FIX", "FIX 2"): ctx.ReportInfo from the
// Report Info box, "START <name>", `prepare` (when given), then every FROM account of the account
// query under a meter, with the account in ctx.CurAccount, handed to
// `repairAccount` (skipped accounts and Cancel as the merge has them).
// `repairAccount` returns false when the pass must stop, with run.failure
// set. Ends with "END   <name>" and "Fix Completed!", also after a Cancel; a
// pass that stopped (a database failed, or the run log could not be
// written) logs "*** FIX STOPPED : <why>" before the END line and tells the
// operator why instead. Returns how the pass ended.
TaskOutcome RunRepairPass(MergeContext& ctx, std::string_view name, const std::function<bool(RepairRun&)>& repairAccount,
                   const std::function<void()>& prepare = {});

// True while both databases are sound; otherwise false, with run.failure
// saying which one failed and why (unless it says so already).
[[nodiscard]] bool StillSound(RepairRun& run);

// Runs `repair`, the changes to one INTO patient, in one INTO transaction:
// committed when both databases are still sound afterwards and `repair`
// returns true (INTO took every change). When INTO refused one of them, the
// patient is rolled back ("*** PATIENT ROLLED BACK", the counters put back)
// and left for the next pass, and the pass goes on (true). When a database
// failed, the same, and false with run.failure set. With Report Info nothing
// is written, so no transaction is opened (an INTO that cannot be written
// can be previewed).
[[nodiscard]] bool RepairPatientInTransaction(RepairRun& run, const std::function<bool()>& repair);

}  // namespace tessel
