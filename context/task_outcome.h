#pragma once
// How a task ended. A task that stopped has told the operator why; the batch
// face turns the outcome of a run into its exit code.

namespace tessel {

enum class TaskOutcome {
  Completed,  // the task did all it was to do
  Cancelled,  // the operator cancelled it; what it had finished stays
  Unsound,    // it ran, but the check of INTO after it found a problem
  Stopped,    // a database or an output file failed: the task stopped there
};

// The outcome of a run of several tasks: Stopped over Unsound over Cancelled
// over Completed.
constexpr TaskOutcome Worse(TaskOutcome a, TaskOutcome b) { return a > b ? a : b; }

}  // namespace tessel
