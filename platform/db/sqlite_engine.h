#pragma once
// The embedded engine: one practice database in one SQLite file.

#include <map>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/gen_db.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessel {

// Sets up the SQLite library for this program, once, before its first
// connection; every opening of a connection calls it.
void TuneSqliteLibrary();

class SqliteDb final : public GenDB {
 public:
  // Opens an existing database file. Returns null and sets *error (naming the
  // file and the problem) when the file is missing, is not a database or
  // cannot be opened. `readOnly` opens it so that no write can reach it.
  static std::unique_ptr<SqliteDb> Open(const std::string& path, std::string prefix, bool readOnly,
                                        std::string* error);
  // Creates a new, empty database file (fails when the file exists).
  static std::unique_ptr<SqliteDb> Create(const std::string& path, std::string prefix,
                                          std::string* error);
  ~SqliteDb() override;

  bool dbOpenQuery(std::string_view sql, int cursor, const SqlParams& params = {}) override;
  int dbFetch(Fetch mode, int cursor) override;
  void dbCloseQuery(int cursor) override;
  bool dbRowCount(long* count, int cursor) override;
  int64_t dbGetLong(int column, int cursor) override;
  bool dbGetField(int column, std::string& out, int cursor) override;
  bool dbExecute(std::string_view sql, const SqlParams& params = {}) override;
  bool dbInsertNew(std::string_view table, std::string_view idColumn,
                   const std::vector<std::string>& columns, const SqlParams& values,
                   int64_t* newId) override;
  bool Begin() override;
  bool Commit() override;
  bool Rollback() override;
  bool InTransaction() const override;
  // A deferred transaction, in the file's own journal mode: it never turns
  // the file to write-ahead logging as Begin does.
  bool BeginReading() override;
  bool BeginSavepoint() override;
  bool ReleaseSavepoint() override;
  bool RollbackToSavepoint() override;
  bool dbActive() override;
  bool dbReconnect() override;
  PracticeLock LockPractice() override;
  bool dbEndRun() override;
  bool ReadOnly() const override { return readOnly_; }
  std::string_view Engine() const override { return "sqlite"; }
  const std::string& Location() const override { return path_; }

 private:
  // Idle prepared statements of one SQL text.
  using Pool = std::vector<sqlite3_stmt*>;
  struct Cursor {
    sqlite3_stmt* stmt = nullptr;
    Pool* pool = nullptr;  // where the statement goes back
    SqlParams params;
    bool hasRow = false;
    bool done = false;
  };
  // Looks texts up without copying them: the merge's longest run to 15 KB.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  SqliteDb(sqlite3* db, std::string path, std::string prefix, bool readOnly, std::string foundJournalMode);
  // Runs one statement to its end, uncounted (dbExecute counts writes).
  bool Execute(std::string_view sql, const SqlParams& params);
  // A prepared statement for `sql`, reused across calls, and in *pool the
  // pool it goes back to; null on failure.
  sqlite3_stmt* Acquire(std::string_view sql, Pool** pool);
  void Release(Pool* pool, sqlite3_stmt* stmt);
  // Binds `params` to `stmt`, texts without a copy: `params` must outlive the
  // statement's use, up to its Release.
  bool Bind(sqlite3_stmt* stmt, const SqlParams& params);
  bool Step(sqlite3_stmt* stmt, bool* row);
  void NoteError(int code);
  // Puts the file into WAL mode before the first transaction; false when that
  // has to wait for a later one.
  bool UseWriteAheadLog();

  sqlite3* db_;
  std::string path_;
  bool readOnly_;
  // The journal mode the file had when it was opened for writing.
  std::string foundJournalMode_;
  bool writeAheadLog_ = false;  // UseWriteAheadLog has done its part
  int lockFd_ = -1;  // the run lock, -1 when not held
  std::map<int, Cursor> cursors_;
  std::string insertSql_;  // dbInsertNew's text, built in place each time
  // Idle prepared statements by SQL text (elements stay where they are, so a
  // cursor keeps a pointer to its pool).
  std::unordered_map<std::string, Pool, TextHash, std::equal_to<>> idle_;
};

}  // namespace tessel
