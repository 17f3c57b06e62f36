#pragma once
// Adding one FROM patient to INTO as a new patient.

#include "merge/merge_run.h"

namespace tessel {

// Adds ctx.CurPatient (the FROM patient current in FromPersInfo) to INTO under
// the current INTO account: producer codes mapped, the old chart number kept
// in PAT_PREVCHART, the FROM id in PAT_OLDHSCNUM, a new chart number by the
// chart mode; then transfers its records. A deleted patient is not moved.
// True when the patient was added; false when it was deleted or the add
// failed (logged).
bool MovePatient(MergeRun& run);

}  // namespace tessel
