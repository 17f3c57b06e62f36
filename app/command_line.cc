/*
 * Turns argv into one CommandLine that says what the program shall do, without printing or running
 * anything. ParseCommandLine settles the modes known by their first argument, then gathers the
 * --batch switches in any order and checks them against each other after the loop. The LIST goes
 * through ParseTaskList, and a problem comes back through Bad as a message for the caller.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

namespace tessel {

// A task's name stands here, in kTaskNames and in ParseTaskList's error message, so a new task has
// to be added in each place.
const char* const kUsageText =
    "usage: tessel                              the window, as practice staff use it\n"
    "       tessel --batch --tasks LIST [--yes] no window; LIST is comma-separated from\n"
    "              [--preview] [--again]        tier1,tier2,tier3,report,dups,fix,fix2,\n"
    "              [--resume | --restart]       verify, review (the possible-matches\n"
    "                                           list), files (move what earlier merges\n"
    "                                           left in FROM) (empty: nothing ticked);\n"
    "                                           --yes answers every question Yes, else\n"
    "                                           No;\n"
    "                                           exit 0 when every task completed, 1\n"
    "                                           start-up check failed, 2 usage, 3 a task\n"
    "                                           stopped (the message says why), 4\n"
    "                                           cancelled, 5 the check of INTO found a\n"
    "                                           problem\n"
    "                                           --preview: run them against a scratch\n"
    "                                           copy of INTO, writing nothing to INTO\n"
    "                                           --again: merge a practice merged before\n"
    "                                           --resume: finish an interrupted merge\n"
    "                                           --restart: merge it again from the start\n"
    "       tessel --batch --undo [--yes]       take back the last merge of this FROM\n"
    "                                           from INTO's journal (exit 1: refused)\n"
    "       tessel --restore-backup FILE        put INTO back from the backup a merge made\n"
    "       tessel --help | --version\n";

namespace {

// An entry beyond kTaskCount does not compile, but one left out leaves a pair with an empty name,
// which an empty name in LIST would match. "review" and "files" are absent because ParseTaskList
// sets them as flags of their own.
constexpr std::array<std::pair<std::string_view, Task>, kTaskCount> kTaskNames{{
    {"tier1", Task::Tier1},
    {"tier2", Task::Tier2},
    {"tier3", Task::Tier3},
    {"report", Task::ReportInfo},
    {"dups", Task::CheckDuplicates},
    {"fix", Task::RunFix},
    {"fix2", Task::RunFix2},
    {"verify", Task::Verify},
}};

// Starts from a fresh CommandLine, so switches read before the error do not reach the caller.
CommandLine Bad(std::string problem) {
  CommandLine line;
  line.mode = CommandMode::BadUsage;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

std::string_view TaskName(Task task) {
  for (const auto& [name, named] : kTaskNames) {
    if (named == task) return name;
  }
  return "";
}

// Names are cut at the commas and compared exactly, blanks and case included: "tier1,fix" has its
// comma at 5, giving "tier1", then start 6 gives "fix". A repeated name sets its flag again. On
// failure the names before the bad one stay ticked in *flags.
bool ParseTaskList(std::string_view list, TaskFlags* flags, std::string* problem) {
  flags->Clear();
  if (list.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.size() - start : comma - start);
    bool known = name == "review" || name == "files";
    if (name == "review") flags->review = true;
    if (name == "files") flags->files = true;
    for (const auto& [taskName, task] : kTaskNames) {
      if (name == taskName) {
        flags->Set(task, true);
        known = true;
      }
    }
    if (!known) {
      *problem = "unknown task '" + std::string(name) +
                 "' (tasks: tier1,tier2,tier3,report,dups,fix,fix2,verify,review,files)";
      return false;
    }
    // A trailing comma does not end the list: after "fix," start is 4, the list's length, and one
    // more, empty name is looked up and refused.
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
  // --help, --version and --restore-backup count only as the first argument; after --batch they
  // are unknown arguments.
  const std::string_view first = argv[1];
  if (first == "--help" || first == "--version") {
    if (argc > 2) return Bad(std::string(first) + " takes no other argument");
    line.mode = first == "--help" ? CommandMode::Help : CommandMode::Version;
    return line;
  }
  if (first == "--restore-backup" || first.starts_with("--restore-backup=")) {
    const bool joined = first != "--restore-backup";
    if (!joined && argc < 3) return Bad("--restore-backup needs the FILE of the backup");
    // argc counts the program name too: "--restore-backup=FILE" makes 2, "--restore-backup FILE"
    // makes 3.
    if (argc > (joined ? 2 : 3)) return Bad("--restore-backup takes no other argument");
    line.backup = joined ? std::string(first.substr(17)) : std::string(argv[2]);
    if (line.backup.empty()) return Bad("--restore-backup needs the FILE of the backup");
    line.mode = CommandMode::RestoreBackup;
    return line;
  }

  bool batch = false;
  bool undo = false;
  // Kept apart from the list itself, since --tasks= is a valid empty LIST while no --tasks at all
  // is an error.
  bool haveTasks = false;
  std::string_view list;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--batch") {
      if (batch) return Bad("--batch is given twice");
      batch = true;
    } else if (arg == "--undo") {
      if (undo) return Bad("--undo is given twice");
      undo = true;
    } else if (arg == "--yes") {
      if (line.yes) return Bad("--yes is given twice");
      line.yes = true;
    } else if (arg == "--preview" || arg == "--again" || arg == "--resume" || arg == "--restart") {
      // The reference binds to the field itself, so its present value shows a repeated switch and
      // the assignment below sets the right one.
      bool& flag = arg == "--preview" ? line.tasks.preview
                   : arg == "--again" ? line.start.again
                   : arg == "--resume" ? line.start.resume
                                       : line.start.restart;
      if (flag) return Bad(std::string(arg) + " is given twice");
      flag = true;
    } else if (arg == "--tasks" || arg.starts_with("--tasks=")) {
      if (haveTasks) return Bad("--tasks is given twice");
      haveTasks = true;
      if (arg == "--tasks") {
        if (i + 1 >= argc) return Bad("--tasks needs a LIST (it may be empty: --tasks=)");
        // The next argument is the LIST whatever it looks like: "--batch --tasks --yes" fails on
        // the unknown task '--yes'. The view points into argv, so it outlives the loop.
        list = argv[++i];
      } else {
        list = arg.substr(8);
      }
    } else {
      return Bad("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (!batch) return Bad("--tasks, --undo, --yes, --preview, --again, --resume and --restart belong to --batch");
  if (undo) {
    if (haveTasks || line.tasks.preview || line.start.again || line.start.resume || line.start.restart) {
      return Bad("--undo takes only --yes");
    }
    line.mode = CommandMode::Undo;
    return line;
  }
  if (!haveTasks) return Bad("--batch needs --tasks LIST");
  if (line.start.resume && line.start.restart) return Bad("--resume and --restart exclude each other");
  // The loop has already stored --preview in the flags that ParseTaskList clears first, so it is
  // carried across the call.
  const bool preview = line.tasks.preview;
  if (!ParseTaskList(list, &line.tasks, &line.problem)) return Bad(line.problem);
  line.tasks.preview = preview;
  line.start.fromCommandLine = true;
  line.mode = CommandMode::Batch;
  return line;
}

}  // namespace tessel
