#include "app/command_line.h"

#include <array>
#include <utility>

namespace tessel {

const char* const kUsageText =
    "usage: tessel                              the window, as practice staff use it\n"
    "       tessel --batch --tasks LIST [--yes] no window; LIST is comma-separated from\n"
    "                                           tier1,tier2,tier3,report,dups,fix,fix2,\n"
    "                                           review (the possible-matches list)\n"
    "                                           (empty: nothing ticked); --yes answers\n"
    "                                           every question Yes, else No\n"
    "       tessel --help | --version\n";

namespace {

constexpr std::array<std::pair<std::string_view, Task>, kTaskCount> kTaskNames{{
    {"tier1", Task::Tier1},
    {"tier2", Task::Tier2},
    {"tier3", Task::Tier3},
    {"report", Task::ReportInfo},
    {"dups", Task::CheckDuplicates},
    {"fix", Task::RunFix},
    {"fix2", Task::RunFix2},
}};

CommandLine Bad(std::string problem) {
  CommandLine line;
  line.mode = CommandMode::BadUsage;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

bool ParseTaskList(std::string_view list, TaskFlags* flags, std::string* problem) {
  flags->Clear();
  if (list.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.size() - start : comma - start);
    bool known = name == "review";
    if (known) flags->review = true;
    for (const auto& [taskName, task] : kTaskNames) {
      if (name == taskName) {
        flags->Set(task, true);
        known = true;
      }
    }
    if (!known) {
      *problem = "unknown task '" + std::string(name) + "' (tasks: tier1,tier2,tier3,report,dups,fix,fix2,review)";
      return false;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc <= 1) {
    line.mode = CommandMode::Window;
    return line;
  }
  const std::string_view first = argv[1];
  if (first == "--help" || first == "--version") {
    if (argc > 2) return Bad(std::string(first) + " takes no other argument");
    line.mode = first == "--help" ? CommandMode::Help : CommandMode::Version;
    return line;
  }

  bool batch = false;
  bool haveTasks = false;
  std::string_view list;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--batch") {
      if (batch) return Bad("--batch is given twice");
      batch = true;
    } else if (arg == "--yes") {
      if (line.yes) return Bad("--yes is given twice");
      line.yes = true;
    } else if (arg == "--tasks" || arg.starts_with("--tasks=")) {
      if (haveTasks) return Bad("--tasks is given twice");
      haveTasks = true;
      if (arg == "--tasks") {
        if (i + 1 >= argc) return Bad("--tasks needs a LIST (it may be empty: --tasks=)");
        list = argv[++i];
      } else {
        list = arg.substr(8);
      }
    } else {
      return Bad("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (!batch) return Bad("--tasks and --yes belong to --batch");
  if (!haveTasks) return Bad("--batch needs --tasks LIST");
  if (!ParseTaskList(list, &line.tasks, &line.problem)) return Bad(line.problem);
  line.mode = CommandMode::Batch;
  return line;
}

}  // namespace tessel
