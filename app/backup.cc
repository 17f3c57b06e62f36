#include "app/backup.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "app/batch_operator.h"
#include "app/batch_run.h"
#include "app/run_locks.h"
#include "app/tool_context.h"
#include "context/run_journal.h"
#include "context/start_ids.h"
#include "platform/db/sqlite_copy.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kRoomToSpare = 1 << 20;  // beyond the copy itself

uintmax_t SizeOrZero(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

std::string Megabytes(uintmax_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// A new name for the backup of `intoFile` in `folder`: <stem>-<date>-<time>.db,
// with -2, -3... when two runs start within one second.
std::string BackupName(const std::string& folder, const std::string& intoFile) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = fs::path(intoFile).stem().string() + "-" + stamp;
  std::string name = stem + ".db";
  for (int n = 2; FileExists(JoinPath(folder, name)); ++n) name = stem + "-" + std::to_string(n) + ".db";
  return name;
}

// The content of two files is the same.
bool SameContent(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::string first, second;
  constexpr size_t kLimit = size_t{1} << 30;
  return ReadWholeFile(a, kLimit, &first) && ReadWholeFile(b, kLimit, &second) && first == second;
}

}  // namespace

std::string BackupFolder(const std::string& workDir) { return JoinPath(workDir, "TesselBackups"); }

bool DiskFreeBytes(const std::string& folder, uintmax_t* bytes) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (ec) return false;
  *bytes = space.available;
  return true;
}

bool BackupBeforeWrite(MergeContext& ctx, const PracticeDbConfig& into, const FreeBytes& freeBytes) {
  ctx.Start.backup.clear();
  if (!ctx.BackupInto) {
    ctx.WriteLog("BACKUP : none made (BackupInto=N)", nullptr);
    return true;
  }
  if (into.engine != "sqlite") {
    ctx.WriteLog("*** NO BACKUP : INTO is on a database server (" + ctx.IntoDb->Location() +
                     "); Tessel makes no automatic backup there. Take one with pg_dump before a merge (see the README).",
                 nullptr);
    return true;
  }
  const std::string intoFile = PracticeDbFile(into);
  const std::string folder = BackupFolder(ctx.WorkDir);
  std::string error;
  if (!DirExists(folder) && !MakeDir(folder, &error)) {
    ctx.WriteLog("*** BACKUP : " + error, nullptr);
    ctx.Op.Fail("The backup of INTO cannot be made: " + error, "",
                "Set BackupInto=N in TESSEL.ini to merge without one.");
    return false;
  }
  const uintmax_t need = SizeOrZero(intoFile) + SizeOrZero(intoFile + "-wal");
  uintmax_t free = 0;
  if (freeBytes(folder, &free) && free < need + kRoomToSpare) {
    const std::string problem = "There is not enough room for the backup of INTO in " + folder + ": " +
                                Megabytes(need) + " needed, " + Megabytes(free) + " free.";
    ctx.WriteLog("*** BACKUP : " + problem, nullptr);
    ctx.Op.Fail(problem, "", "Make room there, or set BackupInto=N in TESSEL.ini to merge without a backup.");
    return false;
  }
  const std::string name = BackupName(folder, intoFile);
  const std::string path = JoinPath(folder, name);
  const auto started = std::chrono::steady_clock::now();
  if (!CopySqliteDatabase(intoFile, path, &error)) {
    ctx.WriteLog("*** BACKUP : " + error, nullptr);
    ctx.Op.Fail("The backup of INTO could not be made: " + error, "",
                "Make room in " + folder + ", or set BackupInto=N in TESSEL.ini to merge without a backup.");
    return false;
  }
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  ctx.WriteLog("BACKUP : " + path + " (" + std::to_string(SizeOrZero(path)) + " BYTES, " + std::to_string(millis) +
                   " MS)",
               nullptr);
  ctx.Start.backup = name;
  return true;
}

void RecordEndState(MergeContext& ctx) {
  if (ctx.Preview || ctx.Start.runId == 0 || ctx.Start.backup.empty() || ctx.IntoDb->Broken()) return;
  std::string state;
  std::string error;
  RunJournal journal(*ctx.IntoDb);
  if (!ReadTableState(*ctx.IntoDb, &state, &error) || !journal.SetEndState(ctx.Start.runId, state)) {
    ctx.WriteLog("*** RUN JOURNAL : the end of the run could not be recorded: " +
                     (error.empty() ? ctx.IntoDb->LastError() : error),
                 nullptr);
  }
}

namespace {

// Moves the documents of a restored run back to FROM, newest first. False
// when one could not be; each is told and logged.
bool MoveDocumentsBack(MergeContext& ctx, const std::vector<JournalFile>& files, long* moved) {
  bool all = true;
  *moved = 0;
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    std::string error;
    std::error_code ec;
    const bool inInto = FileExists(file->intoPath);
    const bool inFrom = FileExists(file->fromPath);
    if (inFrom && (!inInto || SameContent(file->fromPath, file->intoPath))) {
      // Left in both places by a stop between copy and removal.
      if (inInto) fs::remove(file->intoPath, ec);
      if (!ec) continue;
      error = "cannot remove " + file->intoPath + ": " + ec.message();
    } else if (inFrom) {
      error = file->fromPath + " is there already and differs from " + file->intoPath + "; both are kept";
    } else if (!inInto) {
      error = file->intoPath + " is missing";
    } else {
      // The patient's FROM folder may have gone with its last document.
      fs::create_directories(fs::path(file->fromPath).parent_path(), ec);
      if (ec) {
        error = "cannot make the folder of " + file->fromPath + ": " + ec.message();
      } else if (RenameFile(file->intoPath, file->fromPath, &error)) {
        ++*moved;
        ctx.WriteLog("RESTORE : MOVED " + file->intoPath + " BACK TO " + file->fromPath, nullptr);
        continue;
      }
    }
    all = false;
    ctx.WriteLog("*** RESTORE : DOCUMENT NOT MOVED BACK : " + error, nullptr);
    ctx.Op.Tell("A document was not moved back to FROM: " + error);
  }
  return all;
}

}  // namespace

int RestoreBackup(const RestoreSetup& setup) {
  BatchOperator op(TaskFlags{}, false, setup.out, setup.err, false);
  Application app(setup.dbDirectory, setup.workDir);
  if (!app.StartCheck(op)) return kExitStartFailed;
  RunLocks locks;
  if (!locks.Acquire(app, op)) return kExitStartFailed;

  ToolContext tool(app, op);
  MergeContext& ctx = tool.ctx();

  const PracticeDbConfig& config = app.IntoDbMgr().Config();
  if (config.engine != "sqlite") {
    op.Fail("INTO is on a database server (" + ctx.IntoDb->Location() +
                "): Tessel makes no backups there, restore it from your pg_dump copy with pg_restore.",
            "");
    return kExitStartFailed;
  }
  fs::path file(setup.file);
  if (file.is_relative()) file = fs::path(setup.workDir) / file;
  const std::string backup = file.lexically_normal().string();
  if (!FileExists(backup)) {
    op.Fail("The backup " + backup + " does not exist.", "");
    return kExitStartFailed;
  }
  RunJournal journal(*ctx.IntoDb);
  const std::optional<JournalRun> run = journal.RunWithBackup(file.filename().string());
  if (!run) {
    op.Fail(backup + " is not the backup of a merge that INTO's run journal knows.", "",
            "Only the backup made before a merge into this INTO can be put back.");
    return kExitStartFailed;
  }
  const std::optional<JournalRun> newest = journal.NewestRun();
  if (!newest || newest->id != run->id) {
    op.Fail("INTO was merged into again after the merge of " + run->started + " (the run of " +
                (newest ? newest->started : std::string("?")) + "): its backup " + backup + " is not put back.",
            "");
    return kExitStartFailed;
  }
  if (!run->endState.empty()) {
    std::string now;
    std::string error;
    if (!ReadTableState(*ctx.IntoDb, &now, &error)) {
      op.Fail(error, "");
      return kExitStartFailed;
    }
    if (now != run->endState) {
      op.Fail("INTO has been written since the merge of " + run->started + " ended: its backup " + backup +
                  " is not put back, or that work would be lost.",
              "");
      return kExitStartFailed;
    }
  }
  {
    PracticeDbConfig copy = config;
    copy.path = backup;
    std::string error;
    if (!OpenPracticeDb(copy, true, &error)) {
      op.Fail(backup + " is not a usable practice database: " + error, "");
      return kExitStartFailed;
    }
  }

  const std::vector<JournalFile> files = journal.MovedFiles(run->id);
  const std::string intoFile = PracticeDbFile(config);
  std::string error;
  ctx.WriteLog("RESTORE : " + intoFile + " FROM " + backup + " (THE MERGE STARTED " + run->started + ")", nullptr);
  if (!RestoreSqliteDatabase(backup, intoFile, &error)) {
    ctx.WriteLog("*** RESTORE FAILED : " + error, nullptr);
    op.Tell("The restore failed: " + EscapeControlChars(error) + "\nINTO keeps what it held.");
    return kExitStopped;
  }
  long moved = 0;
  const bool allMoved = MoveDocumentsBack(ctx, files, &moved);
  (void)ctx.IntoDb->dbEndRun();
  ctx.WriteLog("RESTORE : DONE, " + std::to_string(moved) + " DOCUMENTS MOVED BACK TO FROM", nullptr);
  op.Tell("INTO is back as it was before the merge of " + run->started + " (from " + backup + "); " +
          std::to_string(moved) + (moved == 1 ? " document was" : " documents were") + " moved back to FROM.");
  return allMoved ? kExitCompleted : kExitStopped;
}

}  // namespace tessel
