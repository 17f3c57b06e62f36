#pragma once
// The tasks RunTasks can start, each built in its own part of the program.
// An entry that is null is a task not built into this program yet: choosing
// it does nothing and says nothing.

#include "context/merge_context.h"

namespace tessel {

struct TaskEntryPoints {
  void (*runMerge)(MergeContext&) = nullptr;         // TIER 1, 2, 3
  void (*checkDuplicates)(MergeContext&) = nullptr;  // Check For Duplicates
  void (*runFix)(MergeContext&) = nullptr;           // Run Fix
  void (*runFix2)(MergeContext&) = nullptr;          // Run Fix 2
  void (*review)(MergeContext&) = nullptr;           // the possible-matches list, alone
};

// The tasks built into this program.
const TaskEntryPoints& BuiltTasks();

}  // namespace tessel
