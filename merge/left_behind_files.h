#pragma once
// The files task (--tasks files): the documents and photos that completed
// merges of this FROM could not move (a folder was missing), moved now under
// the INTO patients those merges made for their FROM patients.

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

// For every patient a completed run of ctx.Start.from added to INTO (its
// chart-number lines in the journal), moves the FROM documents still in FROM
// and copies the FROM photos INTO's patient does not hold yet (none of its
// photos has their bytes), as the merge does: each copy noted first, the
// record in a transaction of its own per patient that the run journal records
// as a run of its own, the FROM document removed once the commit is on disk.
// The moves a killed run left half done are finished first. Tells
// "Files Completed! ..." with what moved; a database that fails, a disk that
// is full or a log that cannot be written stops it (the patient it was at is
// rolled back).
TaskOutcome MoveLeftBehindFiles(MergeContext& ctx);

}  // namespace tessel
