#include "platform/db/sqlite_engine.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

namespace tessel {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// The byte of the database file whose lock is the run lock: far beyond any
// page and any lock byte SQLite uses, so it never meets SQLite's own locks
// nor those of the practice system's readers.
constexpr off_t kRunLockByte = std::numeric_limits<off_t>::max() - 1;

// Failures of the file or of its access, not of the statement's own record:
// read-only or forbidden, I/O, full, damaged, locked by another connection
// beyond the busy timeout, out of memory. A constraint, a type or size
// mismatch or an SQL error stay the statement's own.
bool IsStorageFailure(int code) {
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_NOMEM:
      return true;
    default:
      return false;
  }
}

// The journal mode of an open connection ("delete", "wal", ...), "" when it
// cannot be read.
std::string JournalMode(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return mode;
}

}  // namespace

void TuneSqliteLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without the library's memory statistics, which Tessel never reads, an
    // allocation takes no global lock: a merge makes millions of them. The
    // setting only takes before the library's first use; later it is refused
    // and the library keeps its default.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

SqliteDb::SqliteDb(sqlite3* db, std::string path, std::string prefix, bool readOnly, std::string foundJournalMode)
    : GenDB(std::move(prefix)),
      db_(db),
      path_(std::move(path)),
      readOnly_(readOnly),
      foundJournalMode_(std::move(foundJournalMode)) {
  // LIKE compares case-sensitively, as on the database server: the program
  // upper-cases both sides itself where a match is to ignore case.
  sqlite3_exec(db_, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
}

SqliteDb::~SqliteDb() {
  for (auto& [number, cursor] : cursors_) {
    if (cursor.stmt) sqlite3_finalize(cursor.stmt);
  }
  for (auto& [sql, stmts] : idle_) {
    for (sqlite3_stmt* stmt : stmts) sqlite3_finalize(stmt);
  }
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<SqliteDb> SqliteDb::Open(const std::string& path, std::string prefix, bool readOnly,
                                         std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = std::filesystem::is_directory(path, ec)
                 ? path + " is a folder, not a database file: Path= of [DATABASE] names the database file itself"
                 : "Database file not found: " + path;
    return nullptr;
  }
  TuneSqliteLibrary();
  sqlite3* raw = nullptr;
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    *error = "Cannot open database " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_close(raw);
    return nullptr;
  }
  // Reading the schema proves that the file is a database at all.
  rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *error = "Not a usable database: " + path + " (" + sqlite3_errmsg(raw) + ")";
    sqlite3_close(raw);
    return nullptr;
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Keep the indexes' hot pages in memory: 16 MiB for the practice a run
  // writes (its indexes grow with every account), 8 MiB for one it only
  // reads record by record. At 20,000 and 100,000 patients 32 MiB for the
  // written one saved less than the noise of the merge's time and cost
  // 17 MB of peak memory.
  sqlite3_exec(raw, readOnly ? "PRAGMA cache_size=-8192" : "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  // The temporary tables of a statement (the values of an IN list, a sort)
  // in memory: in a file each costs a file made and removed per run.
  sqlite3_exec(raw, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  // dbEndRun gives the file back the mode it has now. The file is put into
  // WAL mode only by the first transaction (UseWriteAheadLog): a run that
  // never writes leaves it byte for byte as it was.
  std::string foundJournalMode = readOnly ? std::string() : JournalMode(raw);
  return std::unique_ptr<SqliteDb>(new SqliteDb(raw, path, std::move(prefix), readOnly, std::move(foundJournalMode)));
}

std::unique_ptr<SqliteDb> SqliteDb::Create(const std::string& path, std::string prefix,
                                           std::string* error) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    *error = "Database file already exists: " + path;
    return nullptr;
  }
  TuneSqliteLibrary();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    *error = "Cannot create database " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_close(raw);
    return nullptr;
  }
  // A new file is the program's own (a sample, a test): it keeps the
  // journal SQLite gives it.
  auto db = std::unique_ptr<SqliteDb>(new SqliteDb(raw, path, std::move(prefix), false, JournalMode(raw)));
  db->writeAheadLog_ = true;
  return db;
}

void SqliteDb::NoteError(int code) {
  lastError_ = sqlite3_errmsg(db_);
  if (IsStorageFailure(code)) broken_ = true;
}

sqlite3_stmt* SqliteDb::Acquire(std::string_view sql, Pool** pool) {
  auto it = idle_.find(sql);
  if (it == idle_.end()) it = idle_.emplace(std::string(sql), Pool{}).first;
  *pool = &it->second;
  if (!it->second.empty()) {
    sqlite3_stmt* stmt = it->second.back();
    it->second.pop_back();
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
  if (rc != SQLITE_OK) {
    NoteError(rc);
    lastError_ += " in: " + std::string(sql);
    return nullptr;
  }
  return stmt;
}

void SqliteDb::Release(Pool* pool, sqlite3_stmt* stmt) {
  if (!stmt) return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (pool->size() < 4) {
    pool->push_back(stmt);
  } else {
    sqlite3_finalize(stmt);
  }
}

bool SqliteDb::Bind(sqlite3_stmt* stmt, const SqlParams& params) {
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
    lastError_ = "wrong number of values for: " + std::string(sqlite3_sql(stmt));
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<int64_t>(&params[i])) {
      rc = sqlite3_bind_int64(stmt, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&params[i])) {
      // Lent, not copied: every caller keeps `params` until the statement
      // is released, and Release clears the bindings.
      rc = sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_null(stmt, index);
    }
    if (rc != SQLITE_OK) {
      NoteError(rc);
      return false;
    }
  }
  return true;
}

bool SqliteDb::Step(sqlite3_stmt* stmt, bool* row) {
  const int rc = sqlite3_step(stmt);
  *row = rc == SQLITE_ROW;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
  NoteError(rc);
  return false;
}

bool SqliteDb::dbOpenQuery(std::string_view sql, int cursor, const SqlParams& params) {
  dbCloseQuery(cursor);
  Pool* pool = nullptr;
  sqlite3_stmt* stmt = Acquire(sql, &pool);
  if (!stmt) return false;
  // Bound from the cursor's own copy of the values, which lives as long as
  // the statement is the cursor's (Bind lends SQLite the texts).
  Cursor& c = cursors_[cursor];
  c.params = params;
  if (!Bind(stmt, c.params)) {
    Release(pool, stmt);
    cursors_.erase(cursor);
    return false;
  }
  c.stmt = stmt;
  c.pool = pool;
  return true;
}

int SqliteDb::dbFetch(Fetch mode, int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end() || !it->second.stmt) return 1;
  Cursor& c = it->second;
  if (mode == Fetch::First) {
    sqlite3_reset(c.stmt);  // bindings stay
    c.done = false;
  }
  // SQLite would start over after the end; a cursor at its end stays there.
  if (c.done) return 1;
  bool row = false;
  if (!Step(c.stmt, &row)) row = false;
  c.hasRow = row;
  c.done = !row;
  return row ? 0 : 1;
}

void SqliteDb::dbCloseQuery(int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return;
  Release(it->second.pool, it->second.stmt);
  cursors_.erase(it);
}

bool SqliteDb::dbRowCount(long* count, int cursor) {
  *count = 0;
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return false;
  const std::string sql = "SELECT COUNT(*) FROM (" + std::string(sqlite3_sql(it->second.stmt)) + ")";
  Pool* pool = nullptr;
  sqlite3_stmt* stmt = Acquire(sql, &pool);
  if (!stmt) return false;
  bool ok = Bind(stmt, it->second.params);
  bool row = false;
  if (ok) ok = Step(stmt, &row);
  if (ok && row) *count = static_cast<long>(sqlite3_column_int64(stmt, 0));
  Release(pool, stmt);
  return ok;
}

int64_t SqliteDb::dbGetLong(int column, int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end() || !it->second.hasRow) return 0;
  sqlite3_stmt* stmt = it->second.stmt;
  if (column < 1 || column > sqlite3_column_count(stmt)) return 0;
  if (sqlite3_column_type(stmt, column - 1) == SQLITE_TEXT) {
    // A number stored as text reads like atol would read it.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column - 1));
    return text ? std::strtoll(text, nullptr, 10) : 0;
  }
  return sqlite3_column_int64(stmt, column - 1);
}

bool SqliteDb::dbGetField(int column, std::string& out, int cursor) {
  out.clear();
  auto it = cursors_.find(cursor);
  if (it == cursors_.end() || !it->second.hasRow) return false;
  sqlite3_stmt* stmt = it->second.stmt;
  if (column < 1 || column > sqlite3_column_count(stmt)) return false;
  const unsigned char* text = sqlite3_column_text(stmt, column - 1);
  const int bytes = sqlite3_column_bytes(stmt, column - 1);
  if (text) out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
  return true;
}

bool SqliteDb::Execute(std::string_view sql, const SqlParams& params) {
  Pool* pool = nullptr;
  sqlite3_stmt* stmt = Acquire(sql, &pool);
  if (!stmt) return false;
  bool ok = Bind(stmt, params);
  bool row = false;
  while (ok) {
    ok = Step(stmt, &row);
    if (!row) break;
  }
  Release(pool, stmt);
  return ok;
}

bool SqliteDb::dbExecute(std::string_view sql, const SqlParams& params) {
  BeforeWrite();
  return Execute(sql, params);
}

bool SqliteDb::dbInsertNew(std::string_view table, std::string_view idColumn,
                           const std::vector<std::string>& columns, const SqlParams& values,
                           int64_t* newId) {
  // An INTEGER PRIMARY KEY given NULL becomes the largest id + 1. The text
  // goes into a buffer kept for the next insert: a merge makes hundreds of
  // thousands.
  std::string& sql = insertSql_;
  sql.assign("INSERT INTO ").append(dbTablePrefix()).append(table).append(" (").append(idColumn);
  for (const std::string& column : columns) sql.append(",").append(column);
  sql.append(") VALUES (NULL");
  for (size_t i = 0; i < columns.size(); ++i) sql.append(",?");
  sql.append(")");
  BeforeWrite();
  if (!Execute(sql, values)) return false;
  *newId = sqlite3_last_insert_rowid(db_);
  return true;
}

bool SqliteDb::UseWriteAheadLog() {
  // The mode cannot change while a statement of this connection is reading;
  // the next transaction tries again.
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr); stmt; stmt = sqlite3_next_stmt(db_, stmt)) {
    if (sqlite3_stmt_busy(stmt)) return false;
  }
  // WAL keeps a reader of the same file unblocked and makes each account's
  // commit cheap; an interrupted run still leaves only whole transactions.
  if (JournalMode(db_) != "wal") sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // A merge commits once per account: checkpoint less often than every
  // 1000 pages.
  sqlite3_exec(db_, "PRAGMA wal_autocheckpoint=10000", nullptr, nullptr, nullptr);
  // A file system that cannot hold a write-ahead log keeps the file's own
  // journal: that is not tried again.
  return true;
}

bool SqliteDb::Begin() {
  if (readOnly_) {
    lastError_ = "database is open read-only: " + path_;
    return false;
  }
  if (!writeAheadLog_) writeAheadLog_ = UseWriteAheadLog();
  return Execute("BEGIN IMMEDIATE", {});
}

bool SqliteDb::BeginReading() { return Execute("BEGIN", {}); }

bool SqliteDb::Commit() {
  BeforeWrite();
  if (!Execute("COMMIT", {})) return false;
  AfterCommit();
  return true;
}

bool SqliteDb::Rollback() {
  AfterRollback();
  if (!InTransaction()) return true;
  return Execute("ROLLBACK", {});
}

bool SqliteDb::BeginSavepoint() { return Execute("SAVEPOINT tessel_part", {}); }

bool SqliteDb::ReleaseSavepoint() {
  if (!Execute("RELEASE tessel_part", {})) return false;
  AfterSavepointRelease();
  return true;
}

bool SqliteDb::RollbackToSavepoint() {
  return Execute("ROLLBACK TO tessel_part", {}) && Execute("RELEASE tessel_part", {});
}

bool SqliteDb::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

bool SqliteDb::dbActive() { return !broken_; }

bool SqliteDb::dbReconnect() { return !broken_; }

GenDB::PracticeLock SqliteDb::LockPractice() {
  if (lockFd_ >= 0) return PracticeLock::Taken;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // A run that cannot open the file for writing cannot write it either:
    // its first write stops it, so it keeps no other run out.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return PracticeLock::Taken;
    lastError_ = "cannot open " + path_ + " to lock it: " + std::strerror(errno);
    return PracticeLock::Failed;
  }
  // A lock of the open file itself, not of its owner process: SQLite's own
  // descriptors of the file may close meanwhile without letting it go.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRunLockByte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int reason = errno;
    ::close(fd);
    if (reason == EAGAIN || reason == EACCES) {
      lastError_ = "the practice " + path_ + " is being written by another Tessel run";
      return PracticeLock::HeldElsewhere;
    }
    lastError_ = "cannot lock " + path_ + ": " + std::strerror(reason);
    return PracticeLock::Failed;
  }
  lockFd_ = fd;
  return PracticeLock::Taken;
}

bool SqliteDb::dbEndRun() {
  if (readOnly_) return true;
  if (InTransaction()) (void)Rollback();
  // Every committed page into the file, the log emptied: a copy of the file
  // alone holds everything.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr);
  bool whole = rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 0;
  if (rc != SQLITE_ROW && rc != SQLITE_OK) NoteError(rc);
  sqlite3_finalize(stmt);
  if (!whole) {
    const std::string reason = rc == SQLITE_ROW ? std::string("another program is reading it") : lastError_;
    lastError_ = "cannot move the write-ahead log " + path_ + "-wal into " + path_ + " (" + reason +
                 "); keep the two files together";
    return false;
  }
  if (foundJournalMode_.empty() || JournalMode(db_) == foundJournalMode_) return true;
  // Needs the file to itself: it fails while another program has it open.
  const std::string sql = "PRAGMA journal_mode=" + foundJournalMode_;
  rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK || JournalMode(db_) != foundJournalMode_) {
    lastError_ = "cannot give " + path_ + " back its journal mode " + foundJournalMode_ + " (" +
                 (rc != SQLITE_OK ? std::string(sqlite3_errmsg(db_)) : std::string("refused")) +
                 "); it stays in write-ahead-log mode, with everything in the file itself";
    return false;
  }
  return true;
}

}  // namespace tessel
