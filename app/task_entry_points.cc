/*
 * Binds each task to the function that runs it and tells which ticked task has none. TesselWindow
 * takes the table from BuiltTasks by default and calls through its pointers, while TaskNotBuilt
 * checks the ticked flags against such a table without starting anything.
 */
#include "app/task_entry_points.h"

#include "app/command_line.h"
#include "app/merge_start.h"

#include "identity/duplicate_report.h"
#include "merge/left_behind_files.h"
#include "merge/merge_driver.h"
#include "merge/check/verify_run.h"
#include "merge/possible_matches_review.h"
#include "repair/run_fix.h"
#include "repair/run_fix2.h"

namespace tessel {

namespace {

// The files of the merges of this FROM, known in the journal by its identity.
TaskOutcome RunFilesTask(MergeContext& ctx) {
  // RunChosenTasks calls DecideMergeStart only for a merge, so a files task run alone gets its
  // FROM identity here, before the move starts. FromDb must not be null.
  ctx.Start.from = FromPracticeIdentity(*ctx.FromDb);
  return MoveLeftBehindFiles(ctx);
}

}  // namespace

const TaskEntryPoints& BuiltTasks() {
  // Each task fills its line when it lands.
  static const TaskEntryPoints tasks{
      .runMerge = &RunMerge,
      .checkDuplicates = &CheckDuplicates,
      .runFix = &RunFix,
      .runFix2 = &RunFix2,
      .verify = &RunVerification,
      .review = &RunReview,
      .files = &RunFilesTask,
  };
  return tasks;
}

std::string TaskNotBuilt(const TaskFlags& flags, const TaskEntryPoints& tasks) {
  const struct {
    Task task;
    bool built;
  } entries[] = {
      {Task::Tier1, tasks.runMerge != nullptr},
      {Task::Tier2, tasks.runMerge != nullptr},
      {Task::Tier3, tasks.runMerge != nullptr},
      {Task::CheckDuplicates, tasks.checkDuplicates != nullptr},
      {Task::RunFix, tasks.runFix != nullptr},
      {Task::RunFix2, tasks.runFix2 != nullptr},
      {Task::Verify, tasks.verify != nullptr},
  };
  // Table order decides which name is returned: with runFix and verify both null and both ticked,
  // Run Fix is named. The three tiers share runMerge, so they are missing together.
  for (const auto& entry : entries) {
    if (flags.Chosen(entry.task) && !entry.built) return std::string(TaskName(entry.task));
  }
  return "";
}

}  // namespace tessel
