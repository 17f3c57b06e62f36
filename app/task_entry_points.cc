#include "app/task_entry_points.h"

#include "identity/duplicate_report.h"
#include "merge/merge_driver.h"
#include "merge/possible_matches_review.h"

namespace tessel {

const TaskEntryPoints& BuiltTasks() {
  // Each task fills its line when it lands.
  static const TaskEntryPoints tasks{
      .runMerge = &RunMerge,
      .checkDuplicates = &CheckDuplicates,
      .runFix = nullptr,
      .runFix2 = nullptr,
      .review = &RunReview,
  };
  return tasks;
}

}  // namespace tessel
