#pragma once
// The backup of INTO before a run first writes it, and putting it back.
//
// SQLite: the file is copied with SQLite's online backup API into
// TesselBackups/<name>-<date>-<time>.db in the working folder (its name, size
// and the time it took are logged), unless BackupInto=N in TESSEL.ini. A disk
// without room for the copy keeps the run from starting. The run journal
// names the backup of each run, and at the end of the program run the state
// of INTO's tables, so that `tessel --restore-backup FILE` puts a backup back
// only while INTO has not been written since, and moves the documents of the
// run back to FROM.
//
// On a database server no copy is made: the run log says so, and the README
// shows the pg_dump command to take one first.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "context/merge_context.h"
#include "schema/practice_db.h"

namespace tessel {

// TesselBackups/ of the working folder.
std::string BackupFolder(const std::string& workDir);

// The bytes free for this user on the file system of `folder`; false when
// that cannot be found out. Tests give their own.
using FreeBytes = std::function<bool(const std::string& folder, uintmax_t* bytes)>;
bool DiskFreeBytes(const std::string& folder, uintmax_t* bytes);

// Before the merge of a new run first writes INTO (`into` describes it):
// makes the backup and names it in ctx.Start.backup, or logs why none is made.
// False, after telling the operator, when there is no room for it or the
// copy failed: the run must not start.
[[nodiscard]] bool BackupBeforeWrite(MergeContext& ctx, const PracticeDbConfig& into,
                                     const FreeBytes& freeBytes = DiskFreeBytes);

// At the end of a program run that merged with a backup of INTO: the state of
// INTO's tables goes into the run's journal row, for a later --restore-backup
// to compare. A run without a backup has nothing to put back, and reading the
// state counts every row of INTO: it is not read then.
void RecordEndState(MergeContext& ctx);

struct RestoreSetup {
  std::string dbDirectory;  // the practice database directory
  std::string workDir;      // the working directory
  std::string file;         // the backup, relative to the working directory or absolute
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// tessel --restore-backup FILE. Exit codes as a batch run's: 0 restored (and
// every document moved back), 1 refused (start-up check, another run, INTO on
// a server, FILE is not the backup of the newest run in INTO's journal, or
// INTO was written since that run ended), 3 the restore or a document move
// failed (the message says which).
int RestoreBackup(const RestoreSetup& setup);

}  // namespace tessel
