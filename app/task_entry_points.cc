#include "app/task_entry_points.h"

namespace tessel {

const TaskEntryPoints& BuiltTasks() {
  // Each task fills its line when it lands.
  static const TaskEntryPoints tasks{
      .runMerge = nullptr,
      .checkDuplicates = nullptr,
      .runFix = nullptr,
      .runFix2 = nullptr,
  };
  return tasks;
}

}  // namespace tessel
