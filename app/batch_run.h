#pragma once
// The batch face: one run without a window, driven by the command line.

#include <cstdio>
#include <string>

#include "context/task_flags.h"

namespace tessel {

struct BatchSetup {
  TaskFlags tasks;          // the boxes to tick
  bool yes = false;         // answer every question Yes
  std::string dbDirectory;  // the practice database directory
  std::string workDir;      // the working directory (TESSEL.ini, logs, chart numbers)
  std::FILE* out = stdout;  // message-box texts, one line each
  std::FILE* err = stderr;  // progress
  bool errIsTerminal = false;
};

// Runs the start-up check, takes the working-folder lock and runs the tasks
// once. Returns the exit code: 0 after a run (also one that was cancelled or
// declined), 1 when the start-up check fails or another run holds the lock.
int RunBatch(const BatchSetup& setup);

}  // namespace tessel
