#pragma once
// The tasks RunTasks can start, each built in its own part of the program.
// An entry that is null is a task not built into this program yet: the
// window runs nothing for it, and the batch face refuses it (TaskNotBuilt).

#include <string>

#include "context/merge_context.h"
#include "context/task_outcome.h"

namespace tessel {

struct TaskEntryPoints {
  TaskOutcome (*runMerge)(MergeContext&) = nullptr;         // TIER 1, 2, 3
  TaskOutcome (*checkDuplicates)(MergeContext&) = nullptr;  // Check For Duplicates
  TaskOutcome (*runFix)(MergeContext&) = nullptr;           // Run Fix
  TaskOutcome (*runFix2)(MergeContext&) = nullptr;          // Run Fix 2
  TaskOutcome (*verify)(MergeContext&) = nullptr;           // Verify Merge, when no merge runs
  TaskOutcome (*review)(MergeContext&) = nullptr;            // the possible-matches list, alone
  TaskOutcome (*files)(MergeContext&) = nullptr;             // what earlier merges left in FROM
};

// The tasks built into this program.
const TaskEntryPoints& BuiltTasks();

// The first task ticked in `flags` that `tasks` has no entry for, as the
// command line names it ("fix"); "" when every ticked task is built. Report
// Info starts nothing of its own and is always built.
std::string TaskNotBuilt(const TaskFlags& flags, const TaskEntryPoints& tasks = BuiltTasks());

}  // namespace tessel
