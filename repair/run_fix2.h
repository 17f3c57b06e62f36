#pragma once
// Run Fix 2: the chart links of patients that an earlier merge merged into an
// existing INTO patient.

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

// For every FROM account of the account query (all active accounts, or
// [TESSEL] AccId alone), matches each active member again (MatchPatient: a
// PATIENT MATCH line and MergedCount for each match) and, for each member
// found, logs "CHECKING <account> <INTO last name>,<listed name> <chart>
// <PAT_OLDHSCNUM> <PAT_ID> <chart patient> " and re-links the INTO patient's
// chart notes, alerts and treatments to its own chart patient
// (RepairChartLinks), each patient in one INTO transaction. Report Info
// changes nothing and logs the same lines. Logs "START FIX 2" and
// "END   FIX 2" and ends with "Fix Completed!", also after a Cancel.
TaskOutcome RunFix2(MergeContext& ctx);

}  // namespace tessel
