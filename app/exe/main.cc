// tessel: merges one practice database into another.
#include <unistd.h>

#include <cstdio>

#include "app/backup.h"
#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/undo_command.h"
#include "platform/util/paths.h"

#ifdef TESSEL_WITH_GUI
#include "app/gui/run_window.h"
#endif

// Each mode ends in its own return; for Batch, Undo, RestoreBackup and the window, the called
// function's result is the exit code. The two directories are looked up only in the modes that
// pass them on.
int main(int argc, char** argv) {
  using namespace tessel;
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.mode) {
    case CommandMode::Version:
      std::printf("tessel %s (commit %s)\n", TESSEL_VERSION, TESSEL_COMMIT);
      return 0;
    case CommandMode::Help:
      std::fputs(kUsageText, stdout);
      return 0;
    case CommandMode::BadUsage:
      // The problem may quote an argument as typed, so it is printed through %s and a percent sign
      // in it stays plain text.
      std::fprintf(stderr, "tessel: %s\n%s", line.problem.c_str(), kUsageText);
      return kExitUsage;
    case CommandMode::Batch: {
      BatchSetup setup;
      setup.tasks = line.tasks;
      setup.yes = line.yes;
      setup.start = line.start;
      setup.dbDirectory = DbDirectory();
      setup.workDir = WorkingDirectory();
      setup.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
      return RunBatch(setup);
    }
    case CommandMode::Undo: {
      UndoSetup setup;
      setup.dbDirectory = DbDirectory();
      setup.workDir = WorkingDirectory();
      setup.yes = line.yes;
      return UndoLastMerge(setup);
    }
    case CommandMode::RestoreBackup: {
      RestoreSetup setup;
      setup.dbDirectory = DbDirectory();
      setup.workDir = WorkingDirectory();
      setup.file = line.backup;
      return RestoreBackup(setup);
    }
    case CommandMode::Window:
#ifdef TESSEL_WITH_GUI
      return RunWindow(argc, argv);
#else
      std::fprintf(stderr, "tessel: this build has no window; use --batch\n%s", kUsageText);
      return kExitUsage;
#endif
  }
  // Reached only if mode holds none of the listed values; falling off the end of main would exit
  // with 0, the code of a completed run.
  return kExitUsage;
}
