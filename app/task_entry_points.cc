#include "app/task_entry_points.h"

#include "identity/duplicate_report.h"
#include "merge/merge_driver.h"
#include "repair/run_fix.h"
#include "repair/run_fix2.h"

namespace tessel {

const TaskEntryPoints& BuiltTasks() {
  // Each task fills its line when it lands.
  static const TaskEntryPoints tasks{
      .runMerge = &RunMerge,
      .checkDuplicates = &CheckDuplicates,
      .runFix = &RunFix,
      .runFix2 = &RunFix2,
  };
  return tasks;
}

}  // namespace tessel
