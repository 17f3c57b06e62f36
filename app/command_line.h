#pragma once
// The program's command line:
//   tessel                              the window
//   tessel --batch --tasks LIST [--yes] no window; LIST is comma-separated
//                                       from tier1,tier2,tier3,report,dups,
//                                       fix,fix2,review ("--tasks=LIST" too)
//   tessel --help | --version

#include <string>
#include <string_view>

#include "context/task_flags.h"

namespace tessel {

enum class CommandMode { Window, Batch, Help, Version, BadUsage };

struct CommandLine {
  CommandMode mode = CommandMode::BadUsage;
  TaskFlags tasks;        // Batch: the boxes LIST ticks
  bool yes = false;       // Batch: questions answered Yes
  std::string problem;    // BadUsage: what is wrong
};

// What the arguments ask for; BadUsage with `problem` set when they do not
// fit the command line above.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Ticks the boxes named in `list` (an empty list ticks none). False with
// *problem set when a name is not one of the seven or "review".
[[nodiscard]] bool ParseTaskList(std::string_view list, TaskFlags* flags, std::string* problem);

// The usage text printed by --help and after a usage error.
extern const char* const kUsageText;

}  // namespace tessel
