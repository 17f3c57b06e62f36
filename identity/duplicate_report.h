#pragma once
// The duplicate-patient report: INTO patients who look like the same person,
// written to checkdups.txt in the working directory.

#include <string>

#include "context/merge_context.h"
#include "context/task_outcome.h"
#include "platform/records/record.h"

namespace tessel {

// Writes the report; changes nothing in either database. Stopped, after
// telling the operator which file or database failed, when the report or the
// run log could not be written or INTO failed: the report is then
// incomplete. Nothing is told when it completes or is cancelled.
TaskOutcome CheckDuplicates(MergeContext& ctx);

// The one-line address of a patient: line 1, line 2, city, province, postal
// code, each only when not empty.
std::string FormatAddress(const Record& patient);

}  // namespace tessel
