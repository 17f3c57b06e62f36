#pragma once
// The batch face: one run without a window, driven by the command line.

#include <cstdio>
#include <string>

#include "app/merge_start.h"
#include "context/task_flags.h"

namespace tessel {

// The exit codes of a batch run.
constexpr int kExitCompleted = 0;  // every chosen task completed, or nothing ran
constexpr int kExitStartFailed = 1;  // a start-up check failed, or another run holds INTO or the folder
constexpr int kExitUsage = 2;      // bad usage, or a task that is not built yet
constexpr int kExitStopped = 3;    // a task stopped or failed; the message says which
constexpr int kExitCancelled = 4;  // a task was cancelled
constexpr int kExitUnsound = 5;    // the check of INTO after the merge (or alone) found a problem

struct BatchSetup {
  TaskFlags tasks;          // the boxes to tick, and --preview
  bool yes = false;         // answer every question Yes
  StartAnswers start;       // --again, --resume, --restart
  std::string dbDirectory;  // the practice database directory
  std::string workDir;      // the working directory (TESSEL.ini, logs, chart numbers)
  std::FILE* out = stdout;  // message-box texts, one line each
  std::FILE* err = stderr;  // progress, and why a task is refused
  bool errIsTerminal = false;
};

// Refuses a task that is not built (kExitUsage, naming it on `err`), runs the
// start-up check, takes the run locks and runs the tasks once. Returns the
// exit code above; a declined question completes the run (0), a refusal of
// the questions before a merge (a practice merged before without --again, an
// interrupted merge without --resume or --restart), a backup without room or
// a preview without a scratch copy is a failed start (1). Ctrl-C
// (SIGINT) while the tasks run cancels them as the window's Cancel button
// does (kExitCancelled).
//
// For tests of a killed or interrupted run, the environment variable
// TESSEL_TEST_KILL=C:W makes the program kill itself (SIGKILL) at the W-th
// write to INTO after its C-th commit (C:0 right after that commit, before
// the committed account's chart-number lines are written); C:W:INT
// interrupts it there (SIGINT),
// C:W:STOP stops it until the test lets it go on (SIGSTOP, SIGCONT)
// (GenDB::ArmTestSignal).
int RunBatch(const BatchSetup& setup);

// For tests of a killed program: TESSEL_TEST_KILL=C:W[:INT|:STOP] arms the
// INTO connection (GenDB::ArmTestSignal with C commits and W writes).
void ArmTestSignalFromEnvironment(GenDB& into);

}  // namespace tessel
