#pragma once
// Taking a merge run back exactly, from INTO's run journal (RunRows keeps
// what it needs in each of the run's transactions), on either engine.
//
// First the checks: every row the run added or changed still holds what the
// run left it, and no row outside the run points at a row the run added;
// otherwise nothing is done and the first such row is named. Then the plan
// for the files goes into the journal (state "undoing"), the documents the
// run moved are copied back into FROM's folders and flushed, and in one INTO
// transaction the rows the run added are deleted, the rows it changed get
// their images from before the run back and the run is marked "undone".
// Last, the copies in INTO's folders (documents moved, photos copied) and the
// folders made for them go, and the chart sites the run wrote into INTO's
// practice settings are taken out again. Killed at any moment, the undo is
// finished by running it again. Nothing is deleted that the run did not add.

#include <string>

#include "context/merge_context.h"
#include "context/run_journal.h"

namespace tessel {

struct UndoResult {
  enum class Outcome {
    Undone,   // INTO is as before the run, its files back
    Refused,  // a check failed: nothing changed (`message` names the row)
    Failed,   // a write or a file failed: run the undo again (`message` says why)
  };
  Outcome outcome = Outcome::Failed;
  std::string message{};
  long rowsDeleted = 0;
  long rowsRestored = 0;
  long filesBack = 0;
};

// Takes back `run` (a run of INTO's journal in ctx.IntoDb). ctx holds the
// settings of the working folder (the folders of both practices, INTO's
// practice settings). Logs what it does.
UndoResult UndoRun(MergeContext& ctx, const JournalRun& run);

// For a restore of the backup made before `run`: the plan for the run's
// files as text (documents back to FROM, the copies in INTO's folders out),
// to keep outside INTO while it is replaced; and carrying one out:
// documents back into FROM's folders (flushed), then the copies out. False
// with *failure when a document could not be put back.
std::string FilesBackPlan(MergeContext& ctx, const JournalRun& run);
[[nodiscard]] bool PutFilesBack(MergeContext& ctx, const std::string& plan, long* back, std::string* failure);

// Whether `run` is one an undo can take back: not undone already.
bool CanUndo(const JournalRun& run);

}  // namespace tessel
