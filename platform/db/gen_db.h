#pragma once
// GenDB: one connection to a practice database, with numbered cursors.
//
// A cursor number names one open query; each call site picks its own number,
// and two queries open at the same time use different numbers. SQL texts use
// "?" where a value stands and the value goes in as a bound parameter; the
// table prefix is put before table names with Prefixed(). The engine behind a
// connection (SQLite, PostgreSQL) is chosen by the practice settings file and
// is invisible to callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel {

// A bound value: NULL, a number or a text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

enum class Fetch { First = 0, Next = 1 };

// How a query for the rows of one key (an owner's members, say) can be read
// ahead together with the queries of the same form for other keys: the query
// begins with `before` + " = ?", and its value number `keyParam` (from 0, an
// integer) is the key; for several keys the engine runs `before` + "is one
// of the keys" + `groupedAfter` and hands its rows out by the key shown in
// column `keyColumn` (from 1). `groupedAfter` orders by that column first
// and then as the query for one key orders, and holds the query's other
// "?" marks in the same places.
struct SqlGroupForm {
  std::string before;
  std::string groupedAfter;
  size_t keyParam = 0;
  int keyColumn = 1;
};

// One statement and the values for its "?" marks, in order; `group`, when
// set, says how it may be read ahead with others of its form.
struct SqlQuery {
  std::string sql;
  SqlParams params;
  std::shared_ptr<const SqlGroupForm> group = nullptr;
};

class GenDB {
 public:
  virtual ~GenDB() = default;

  // Text put before every table name of this practice.
  const std::string& dbTablePrefix() const { return prefix_; }
  // `sql` with every "%s" replaced by the table prefix.
  std::string Prefixed(std::string_view sql) const;

  // Opens `sql` on `cursor` (closing what was open there). False when the
  // statement cannot be prepared or bound; LastError() says why.
  [[nodiscard]] virtual bool dbOpenQuery(std::string_view sql, int cursor,
                                         const SqlParams& params = {}) = 0;
  // Fetch::First restarts the query and delivers its first row, Fetch::Next
  // the following one. Returns 0 while a row is delivered, non-zero at the
  // end, on error, or when nothing is open on the cursor.
  virtual int dbFetch(Fetch mode, int cursor) = 0;
  // Frees the cursor; closing a cursor that is not open does nothing.
  virtual void dbCloseQuery(int cursor) = 0;
  // Number of rows the open query delivers in all (for progress totals).
  [[nodiscard]] virtual bool dbRowCount(long* count, int cursor) = 0;

  // Values of the current row; `column` is 1-based. A NULL, a missing column
  // or no current row gives 0 or "".
  virtual int64_t dbGetLong(int column, int cursor) = 0;
  int16_t dbGetShort(int column, int cursor) { return static_cast<int16_t>(dbGetLong(column, cursor)); }
  char dbGetChar(int column, int cursor);
  // The text, cut to at most size - 1 characters (the practice's buffer rule).
  std::string dbGetString(int column, size_t size, int cursor);
  // The whole text, any length. False when there is no such column or row.
  virtual bool dbGetField(int column, std::string& out, int cursor) = 0;

  // Says that each of `queries` is about to be opened with dbOpenQuery, with
  // exactly this text and these values: an engine for which each query costs
  // a round trip may run them all at once now and keep their rows until
  // then, those of one group form (SqlGroupForm) as one statement. Whether it
  // did changes no result; a query that fails here fails again, and is
  // reported, when it is opened. Where ReadsAhead() is false the call is
  // worth nothing and callers need not build the queries.
  virtual void dbReadAhead(const std::vector<SqlQuery>& /*queries*/) {}
  virtual bool ReadsAhead() const { return false; }
  // The same for queries opened next inside a transaction, before anything
  // is written: an engine that sends writes without waiting may read them
  // with those writes. Where ReadsBeforeWriting() is false it does nothing.
  virtual void dbReadBeforeWriting(const std::vector<SqlQuery>& queries) { dbReadAhead(queries); }
  virtual bool ReadsBeforeWriting() const { return ReadsAhead(); }

  // Runs an UPDATE, INSERT or DDL statement. False on failure.
  [[nodiscard]] virtual bool dbExecute(std::string_view sql, const SqlParams& params = {}) = 0;
  // Inserts one row into `table` (without prefix) whose id column gets the
  // next free number; the other columns take `values` in order. Stores the new
  // id in *newId. False on failure.
  [[nodiscard]] virtual bool dbInsertNew(std::string_view table, std::string_view idColumn,
                                         const std::vector<std::string>& columns,
                                         const SqlParams& values, int64_t* newId) = 0;

  // Writes sent without waiting for their answers, for an engine on which
  // each statement costs a round trip (CanDeferWrites). While DeferWrites is
  // on inside a transaction, dbExecute and dbInsertNew may answer true before
  // the statement has run; one that then fails makes FlushWrites false (and
  // LastError tell why), and every statement after it fails until
  // RollbackToSavepoint or Rollback. The caller undoes the work since its
  // savepoint and does it again without deferring to learn which record
  // failed. A connection or server failure still makes the engine Broken.
  virtual bool CanDeferWrites() const { return false; }
  virtual void DeferWrites(bool /*on*/) {}
  // Waits for every write sent: false when one of them failed.
  [[nodiscard]] virtual bool FlushWrites() { return true; }

  // Transactions. Writes to INTO happen only between Begin and Commit.
  [[nodiscard]] virtual bool Begin() = 0;
  [[nodiscard]] virtual bool Commit() = 0;
  virtual bool Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // A transaction for reading only, ended by Rollback: every read in it sees
  // the same database, and the practice is left byte for byte as it was.
  [[nodiscard]] virtual bool BeginReading() { return Begin(); }
  // A savepoint inside the transaction, for a part of it that may have to be
  // undone alone (one account of a transaction that holds several). One at a
  // time: BeginSavepoint sets it, ReleaseSavepoint keeps what followed as part
  // of the transaction, RollbackToSavepoint undoes that; both end it.
  [[nodiscard]] virtual bool BeginSavepoint() = 0;
  [[nodiscard]] virtual bool ReleaseSavepoint() = 0;
  virtual bool RollbackToSavepoint() = 0;

  // True when the connection answers; Reconnect makes one attempt.
  virtual bool dbActive() = 0;
  virtual bool dbReconnect() = 0;

  // The run lock of this practice: while one connection holds it, no other
  // takes it, from whatever folder, process or machine. A run that writes
  // takes it before it starts and holds it to its end.
  //   SQLite      a write lock of one byte of the database file itself, held
  //               by the open file (so every path to the file, a hard link
  //               too, meets the same lock); a file this connection may not
  //               open for writing is not locked (no write would succeed)
  //   PostgreSQL  a session advisory lock keyed on the database, the schema
  //               the practice's tables are found in and the table prefix
  // Taken (also when this connection holds it already): held until the
  // connection closes, also when the process ends by force, and taken again
  // by a successful dbReconnect. HeldElsewhere: another connection holds it;
  // LastError() names the practice. Failed: LastError() says why.
  enum class PracticeLock { Taken, HeldElsewhere, Failed };
  [[nodiscard]] virtual PracticeLock LockPractice() = 0;

  // Ends a run that wrote this practice, also one that stopped: every
  // committed transaction is in the database itself afterwards, and the
  // storage is as the connection found it (SQLite: the write-ahead log is
  // checkpointed into the database file and emptied, and the file gets back
  // the journal mode it had when it was opened). False with LastError() when
  // that could not be done; what was committed is still safe then (on
  // SQLite in the "-wal" file beside the database). Nothing to do on a
  // read-only connection or on the server. The connection stays usable.
  [[nodiscard]] virtual bool dbEndRun() = 0;

  // The planner statistics of the practice's tables, on an engine whose plans
  // are made from them (the server): a table without statistics, or one
  // written much since they were gathered, gets plans that read it whole
  // where an index would serve.
  struct StaleStatistics {
    std::vector<std::string> analyzable;  // this login may gather them (ANALYZE)
    std::vector<std::string> notAllowed;  // only the table's or database's owner may
  };
  // Which of `tables` (named without the table prefix; one the practice does
  // not have is left out) have no statistics or stale ones, by the names
  // the program gives them (prefix included). True with *stale filled (both
  // lists empty on an engine that plans without statistics); false with
  // LastError().
  [[nodiscard]] virtual bool FindStaleStatistics(const std::vector<std::string>& /*tables*/, StaleStatistics* stale) {
    *stale = {};
    return true;
  }
  // Gathers the statistics of `tables` (named as FindStaleStatistics names
  // them); no rows change, also on a read-only connection. False with
  // LastError().
  [[nodiscard]] virtual bool AnalyzeTables(const std::vector<std::string>& /*tables*/) { return true; }

  // Statements sent to the database and round trips made so far, for
  // benchmarks; 0 from an engine that does not count them.
  virtual long StatementCount() const { return 0; }
  virtual long RoundTripCount() const { return 0; }

  virtual bool ReadOnly() const = 0;
  virtual std::string_view Engine() const = 0;
  // Where the data lives, for messages (a file path; never a password).
  virtual const std::string& Location() const = 0;

  // The last error text of this connection ("" when none).
  const std::string& LastError() const { return lastError_; }
  void ClearError() { lastError_.clear(); }
  // True once a statement was refused for a reason that is not its own
  // record's: the storage or the connection failed (read-only, permission
  // denied, I/O error, disk full, lost server, a lock still held after the
  // wait). The run must stop then. A record's own fault (a constraint, a
  // value that does not fit) leaves it false.
  bool Broken() const { return broken_; }

  // For tests of a killed or interrupted run only: the process raises
  // `signal` (SIGKILL: it dies at once) just before the `writes`-th write
  // statement (dbExecute, dbInsertNew, a commit) that follows the
  // `commits`-th commit point of this connection; `commits` 0 counts from
  // now. A commit point is a commit, or in a transaction that holds several
  // parts the release of each part's savepoint (its commit then counts no
  // more), so that a point is where one account's work is done whatever
  // number of accounts a transaction holds. `writes` 0 raises it right after
  // the `commits`-th point, before the program goes on with what follows it;
  // a `writes` below 0, or 0 with no point to wait for, disarms it.
  void ArmTestSignal(long commits, long writes, int signal);

 protected:
  explicit GenDB(std::string prefix) : prefix_(std::move(prefix)) {}
  // The engines call these before every write statement, after every
  // commit, after every savepoint released and after every rollback.
  void BeforeWrite();
  void AfterCommit();
  void AfterSavepointRelease();
  void AfterRollback() { partsReleased_ = false; }

  std::string lastError_;
  bool broken_ = false;

 private:
  std::string prefix_;
  long killCommits_ = 0;  // commits still to come before counting writes
  long killWrites_ = 0;   // write statements to let through, 0 = not armed
  bool killAfterCommit_ = false;  // raise right after the last commit counted
  int killSignal_ = 0;
  bool partsReleased_ = false;  // the open transaction released a savepoint

  void PassedCommitPoint();
};

// True when `prefix` is safe to put before table names: letters, digits and
// '_' only (it becomes part of SQL text).
bool IsValidTablePrefix(std::string_view prefix);

}  // namespace tessel
