/*
 * Copies INTO's SQLite file before a merge writes it, and puts such a copy back together with the
 * documents the merge moved. BackupBeforeWrite leaves the copy's name, size, checksum and practice
 * title in ctx.Start, and RecordEndState adds the state of INTO's tables to the journal when the
 * run ends. RestoreBackup finds the run by the copy's size and checksum and refuses when INTO has
 * changed since. It writes a plan beside the backup before it replaces INTO, because the journal
 * that knows the run is replaced with it; the same command can then finish a restore that was cut
 * short.
 */
#include "app/backup.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "app/batch_operator.h"
#include "app/batch_run.h"
#include "app/practice_title.h"
#include "app/run_locks.h"
#include "app/tool_context.h"
#include "context/run_journal.h"
#include "context/run_rows.h"
#include "context/start_ids.h"
#include "merge/run_undo.h"
#include "platform/db/cursors.h"
#include "platform/db/sqlite_copy.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"
#include "transfer/copy_notes.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kRoomToSpare = 1 << 20;  // beyond the copy itself

// A file that cannot be sized counts as 0. That suits the "-wal" file, which need not exist beside
// a database.
uintmax_t SizeOrZero(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Rounds up to whole units of 1048576 bytes, so a small file does not show as nothing: 1 byte
// gives "1 MB", 1048577 bytes give "2 MB", and 0 stays "0 MB".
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
  // The first name has no number, so the first clash gives "-2". The name is only found free here,
  // not reserved: another run can still take it before the copy is made, which the loop in
  // BackupBeforeWrite deals with.
  for (int n = 2; FileExists(JoinPath(folder, name)); ++n) name = stem + "-" + std::to_string(n) + ".db";
  return name;
}

}  // namespace

std::string BackupFolder(const std::string& workDir) { return JoinPath(workDir, "TesselBackups"); }

// On failure *bytes is left as it was, so the caller must look at the result first.
bool DiskFreeBytes(const std::string& folder, uintmax_t* bytes) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (ec) return false;
  *bytes = space.available;
  return true;
}

// True means that the run may start, not that a copy exists: with BackupInto=N or INTO on a server
// it is true as well. ctx.Start.backup tells the cases apart; it is cleared first and stays empty
// when no copy is made, which RecordEndState relies on.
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
  // Committed pages may still lie in the write-ahead log and become part of the copy, so both
  // files count. With 40 MB and 3 MB the need is 43 MB, and with the spare megabyte 44 MB must be
  // free.
  const uintmax_t need = SizeOrZero(intoFile) + SizeOrZero(intoFile + "-wal");
  uintmax_t free = 0;
  // When the free space cannot be found out, the run is not refused; a lack of room then shows as
  // a failed copy.
  if (freeBytes(folder, &free) && free < need + kRoomToSpare) {
    const std::string problem = "There is not enough room for the backup of INTO in " + folder + ": " +
                                Megabytes(need) + " needed, " + Megabytes(free) + " free.";
    ctx.WriteLog("*** BACKUP : " + problem, nullptr);
    ctx.Op.Fail(problem, "", "Make room there, or set BackupInto=N in TESSEL.ini to merge without a backup.");
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  // The copy claims its name; one that another run took meanwhile (in the
  // same second) is passed over for the next.
  constexpr int kNameTries = 100;
  std::string name;
  std::string path;
  bool copied = false;
  for (int attempt = 0; attempt < kNameTries && !copied; ++attempt) {
    name = BackupName(folder, intoFile);
    path = JoinPath(folder, name);
    copied = CopySqliteDatabase(intoFile, path, &error);
    // A failed copy with a file at its path means the name was taken, so another is tried. With no
    // file there the copy failed for some other reason, which a new name would not cure.
    if (!copied && !FileExists(path)) break;
  }
  if (!copied) {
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
  // The name alone is kept, without its folder, and only once the copy is made.
  ctx.Start.backup = name;
  // What the journal knows the copy by: a restore takes this file only.
  if (!FileChecksum(path, &ctx.Start.backupSize, &ctx.Start.backupChecksum, &error)) {
    ctx.WriteLog("*** BACKUP : " + error, nullptr);
    ctx.Op.Fail("The backup of INTO could not be read back: " + error, "");
    return false;
  }
  // UnsoundBackup compares this title with the one it reads from the copy, so it is taken from
  // INTO before the merge writes there.
  ctx.Start.backupPractice = PracticeTitle(ctx.IntoDb);
  return true;
}

// Does nothing for a preview, without a journal run (id 0), without a backup or on a broken
// connection. A failure is logged and does not change the outcome of the run; where no end state
// is recorded, WrittenSince compares with the marks of the last commit instead.
void RecordEndState(MergeContext& ctx) {
  if (ctx.Preview || ctx.Start.runId == 0 || ctx.Start.backup.empty() || ctx.IntoDb->Broken()) return;
  std::string state;
  std::string error;
  RunJournal journal(*ctx.IntoDb);
  if (!ReadTableState(*ctx.IntoDb, &state, &error) || !journal.SetEndState(ctx.Start.runId, state)) {
    // `error` is empty when the tables were read but the journal row could not be set; the reason
    // then comes from the connection.
    ctx.WriteLog("*** RUN JOURNAL : the end of the run could not be recorded: " +
                     (error.empty() ? ctx.IntoDb->LastError() : error),
                 nullptr);
  }
}

namespace {

// The plan of a restore, kept beside its backup while INTO is replaced:
// "<run id>\t<run start>" and then the plan for the run's files.
std::string PlanPath(const std::string& backup) { return backup + ".restore-plan"; }

bool WritePlan(const std::string& path, const JournalRun& run, const std::string& plan, std::string* error) {
  // Flushed as well as written, since the plan has to outlast a crash that comes right after INTO
  // is replaced. The first line names the run, and FinishInterruptedRestore hands everything after
  // it to PutFilesBack.
  return WriteFileAtomically(path, std::to_string(run.id) + "\t" + run.started + "\n" + plan, error) &&
         FlushFileSystems({path}, error);
}

// What a restore killed after INTO was replaced left: the plan's files are
// put back. Nothing is done (false) when there is no plan, or when INTO's
// journal still knows its run: INTO was not replaced then.
bool FinishInterruptedRestore(MergeContext& ctx, RunJournal& journal, const std::string& backup, int* exitCode) {
  const std::string path = PlanPath(backup);
  std::string text;
  if (!FileExists(path) || !ReadWholeFile(path, size_t{1} << 30, &text)) return false;
  const size_t end = text.find('\n');
  const size_t tab = text.find('\t');
  // The tab must come before the first line break. A plan without such a first line counts as
  // none, and RestoreBackup goes on to its ordinary checks.
  if (end == std::string::npos || tab == std::string::npos || tab > end) return false;
  const std::string started = text.substr(tab + 1, end - tab - 1);
  const std::optional<JournalRun> run = journal.Run(std::atoll(text.substr(0, tab).c_str()));
  // Id and start must both match for the run to count as known. INTO is then still the merged one,
  // and the ordinary restore writes the plan anew.
  if (run && run->started == started) return false;
  ctx.WriteLog("RESTORE : FINISHING THE RESTORE OF " + backup + " (THE MERGE STARTED " + started + ")", nullptr);
  long back = 0;
  std::string failure;
  std::string error;
  // The plan is removed only after the files are back, so a failure leaves it in place for the
  // next try. `failure` stays empty when only the removal went wrong, and `error` has the reason
  // then.
  if (!PutFilesBack(ctx, text.substr(end + 1), &back, &failure) || !RemoveFile(path, &error)) {
    if (failure.empty()) failure = error;
    ctx.WriteLog("*** RESTORE : " + failure, nullptr);
    ctx.Op.Tell("The restore could not be finished: " + failure + "\nRun it again.");
    *exitCode = kExitStopped;
    return true;
  }
  ctx.Op.Tell("The restore of " + backup + " is finished: INTO is as it was before the merge of " + started + "; " +
              std::to_string(back) + (back == 1 ? " document was" : " documents were") + " moved back to FROM.");
  *exitCode = kExitCompleted;
  return true;
}

// Why INTO may not be put back to `run`'s backup: it was written since (a
// later run, rows added or removed since the run ended or since its last
// commit, or between a kill and a resume). "" when it may.
std::string WrittenSince(GenDB& into, RunJournal& journal, const JournalRun& run, std::string* error) {
  const std::optional<JournalRun> newest = journal.NewestRun();
  if (!newest || newest->id != run.id) {
    return "INTO was merged into again after the merge of " + run.started + " (the run of " +
           (newest ? newest->started : std::string("?")) + ")";
  }
  std::string now;
  // Here "" does not mean unchanged: the caller has to look at *error before it uses the result.
  if (!ReadTableState(into, &now, error)) return "";
  const std::string written = "INTO has been written since the merge of " + run.started;
  if (!run.endState.empty() && now != run.endState) return written + " ended";
  const std::vector<JournalCommit> commits = journal.Commits(run.id);
  // Each commit is held against the one before it, so the loop starts at 1. If the third commit
  // has no rows, its marks must equal those of the second; a difference means something else wrote
  // INTO between the kill and the resume.
  for (size_t i = 1; i < commits.size(); ++i) {
    // A resume journals INTO as it found it: it must be as the last commit before left it.
    if (commits[i].rows.empty() && commits[i].marks != commits[i - 1].marks) return written + " was interrupted";
  }
  // A run that was killed has no end state, so INTO as it is now must match its last commit.
  // Decoding and encoding brings the state just read into the form in which the commits hold their
  // marks.
  if (run.endState.empty() && !commits.empty() && EncodeTableMarks(DecodeTableMarks(now)) != commits.back().marks) {
    return written + " was interrupted";
  }
  return "";
}

// Why `backup` is no sound copy of the practice `practice`: "" when it is.
std::string UnsoundBackup(const PracticeDbConfig& into, const std::string& backup, const std::string& practice) {
  // The copy is opened with INTO's own settings, table prefix included; only the path differs.
  PracticeDbConfig copy = into;
  copy.path = backup;
  std::string error;
  const std::unique_ptr<GenDB> db = OpenPracticeDb(copy, true, &error);
  if (!db) return "it is not a usable practice database: " + error;
  std::string result;
  // SQLite answers with the single row "ok" for a sound database and with rows of problems
  // otherwise, so the first row decides. If the query itself fails, the connection's error takes
  // its place and is reported in the same way.
  if (!db->dbOpenQuery("PRAGMA integrity_check", cursor::kRows) || db->dbFetch(Fetch::First, cursor::kRows) != 0 ||
      !db->dbGetField(1, result, cursor::kRows)) {
    result = db->LastError();
  }
  db->dbCloseQuery(cursor::kRows);
  if (result != "ok") return "it is damaged (" + EscapeControlChars(result) + ")";
  if (PracticeTitle(db.get()) != practice) return "it is a copy of another practice (" + PracticeTitle(db.get()) + ")";
  return "";
}

}  // namespace

// The order of the checks matters. Refusals made before INTO is replaced return kExitStartFailed;
// a failure while replacing it or moving documents returns kExitStopped.
int RestoreBackup(const RestoreSetup& setup) {
  // No tasks and no --yes: a question would be answered No, and progress would come as plain
  // lines.
  BatchOperator op(TaskFlags{}, false, setup.out, setup.err, false);
  Application app(setup.dbDirectory, setup.workDir);
  if (!app.StartCheck(op)) return kExitStartFailed;
  // Held until the function returns, so that what the checks find still holds while INTO is
  // replaced. Declared before `tool`, it is also released after it.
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
  // The plan's name is built from this text, so "./a.db" and "a.db" have to give the same path, or
  // a later call would not find the plan.
  const std::string backup = file.lexically_normal().string();
  if (!FileExists(backup)) {
    op.Fail("The backup " + backup + " does not exist.", "");
    return kExitStartFailed;
  }
  RunJournal journal(*ctx.IntoDb);
  // This must come before the journal is searched for the backup: once INTO has been replaced, its
  // journal no longer knows the run, and the search below would refuse the file.
  if (int exitCode = 0; FinishInterruptedRestore(ctx, journal, backup, &exitCode)) return exitCode;

  int64_t size = 0;
  std::string checksum;
  std::string error;
  if (!FileChecksum(backup, &size, &checksum, &error)) {
    op.Fail(error, "");
    return kExitStartFailed;
  }
  // The copy is known by its content, not its name: a renamed or moved backup is still found,
  // while one that has changed is not.
  const std::optional<JournalBackup> facts = journal.BackupWithChecksum(size, checksum);
  const std::optional<JournalRun> run = facts ? journal.Run(facts->runId) : std::nullopt;
  if (!run) {
    op.Fail(backup + " is not the backup of a merge that INTO's run journal knows.", "",
            "Only the backup made before a merge into this INTO, as it was made, can be put back.");
    return kExitStartFailed;
  }
  // Links are resolved first, so another spelling of the same folder is accepted.
  if (RealPath(ctx.WorkDir) != facts->workDir) {
    op.Fail("The merge of " + run->started + " ran in " + facts->workDir + ": put its backup back from there.", "",
            "Its documents are moved back to the folders that merge used.");
    return kExitStartFailed;
  }
  const std::string written = WrittenSince(*ctx.IntoDb, journal, *run, &error);
  // Looked at before `written`, because a failed read also returns "" there and would pass for an
  // INTO that nobody has written.
  if (!error.empty()) {
    op.Fail(error, "");
    return kExitStartFailed;
  }
  if (!written.empty()) {
    op.Fail(written + ": its backup " + backup + " is not put back, or that work would be lost.", "");
    return kExitStartFailed;
  }
  if (const std::string unsound = UnsoundBackup(config, backup, facts->practice); !unsound.empty()) {
    op.Fail(backup + " is not put back: " + unsound + ".", "");
    return kExitStartFailed;
  }

  // The files' plan goes on disk before INTO is replaced, with INTO's
  // journal; copies a killed run left without a record go before.
  RemoveUnrecordedCopies(ctx);
  const std::string plan = FilesBackPlan(ctx, *run);
  const std::string planPath = PlanPath(backup);
  if (!WritePlan(planPath, *run, plan, &error)) {
    op.Fail("The restore cannot start: " + error, "");
    return kExitStartFailed;
  }
  const std::string intoFile = PracticeDbFile(config);
  ctx.WriteLog("RESTORE : " + intoFile + " FROM " + backup + " (THE MERGE STARTED " + run->started + ")", nullptr);
  // On failure the plan is dropped, as INTO still holds the merge. Should the plan stay behind, it
  // does no harm: INTO's journal still knows the run, and FinishInterruptedRestore passes over
  // such a plan.
  if (!RestoreSqliteDatabase(backup, intoFile, &error)) {
    ctx.WriteLog("*** RESTORE FAILED : " + error, nullptr);
    (void)RemoveFile(planPath);
    op.Tell("The restore failed: " + EscapeControlChars(error) + "\nINTO keeps what it held.");
    return kExitStopped;
  }
  long moved = 0;
  std::string failure;
  // The plan goes last. If a document cannot be moved, the plan stays, and the next call takes the
  // path through FinishInterruptedRestore instead of replacing INTO again.
  const bool allMoved = PutFilesBack(ctx, plan, &moved, &failure) && RemoveFile(planPath, &failure);
  (void)ctx.IntoDb->dbEndRun();
  if (!allMoved) {
    ctx.WriteLog("*** RESTORE : " + failure, nullptr);
    op.Tell("INTO is back as it was before the merge of " + run->started + ", but " + failure +
            "\nRun the restore again to finish it.");
    return kExitStopped;
  }
  ctx.WriteLog("RESTORE : DONE, " + std::to_string(moved) + " DOCUMENTS MOVED BACK TO FROM", nullptr);
  op.Tell("INTO is back as it was before the merge of " + run->started + " (from " + backup + "); " +
          std::to_string(moved) + (moved == 1 ? " document was" : " documents were") + " moved back to FROM.");
  return kExitCompleted;
}

}  // namespace tessel
