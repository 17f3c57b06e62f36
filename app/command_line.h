#pragma once
// The program's command line:
//   tessel                              the window
//   tessel --batch --tasks LIST [--yes] no window; LIST is comma-separated
//          [--preview]                  from tier1,tier2,tier3,report,dups,
//          [--again]                    fix,fix2,review ("--tasks=LIST" too);
//          [--resume | --restart]       --preview runs them against a scratch
//                                       copy of INTO; --again merges a practice
//                                       merged before, --resume finishes an
//                                       interrupted merge, --restart merges it
//                                       again from the first account
//   tessel --batch --undo [--yes]       takes back the last merge of this FROM
//   tessel --restore-backup FILE        puts INTO back from its backup
//   tessel --help | --version

#include <string>
#include <string_view>

#include "app/merge_start.h"
#include "context/task_flags.h"

namespace tessel {

enum class CommandMode { Window, Batch, Undo, RestoreBackup, Help, Version, BadUsage };

struct CommandLine {
  CommandMode mode = CommandMode::BadUsage;
  TaskFlags tasks;        // Batch: the boxes LIST ticks (and --preview)
  bool yes = false;       // Batch, Undo: questions answered Yes
  StartAnswers start;     // Batch: --again, --resume, --restart
  std::string backup;     // RestoreBackup: the FILE
  std::string problem;    // BadUsage: what is wrong
};

// What the arguments ask for; BadUsage with `problem` set when they do not
// fit the command line above.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Ticks the boxes named in `list` (an empty list ticks none). False with
// *problem set when a name is not one of the tasks or "review".
[[nodiscard]] bool ParseTaskList(std::string_view list, TaskFlags* flags, std::string* problem);

// The name LIST gives `task` ("tier1", ..., "fix2").
std::string_view TaskName(Task task);

// The usage text printed by --help and after a usage error.
extern const char* const kUsageText;

}  // namespace tessel
