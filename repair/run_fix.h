#pragma once
// Run Fix: the perio charts of patients that an earlier merge added to INTO
// as new patients.

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

// For every FROM account of the account query (all active accounts, or
// [TESSEL] AccId alone) and each of its active patients, finds the INTO
// patient an earlier merge added for it by its PAT_OLDHSCNUM trace (the FROM
// PAT_ID, with ChartSuffix after it in ChartMode 0; the lowest PAT_ID when
// several carry it) and, when both have a chart patient (the FROM patient's
// PAT_P2AUTODEC, the INTO patient's), copies the FROM perio rows INTO does not
// have yet (TransferPerio with its duplicate test), each patient in one INTO
// transaction. The INTO patient is current in IntoPersInfo and ctx.CurPatient
// meanwhile, so the perio lines name it. Report Info writes nothing and logs
// what would be added. Logs "START FIX" and "END   FIX" and ends with
// "Fix Completed!", also after a Cancel.
TaskOutcome RunFix(MergeContext& ctx);

}  // namespace tessel
