#pragma once
// The server engine: one practice database on a PostgreSQL server, over libpq.
//
// It behaves as the SQLite engine does for every GenDB call:
// - "?" marks stand for bound values (sent as $1..$n); each SQL text is
//   prepared once per connection and reused.
// - A query runs when it is opened and its cursor holds the whole result (the
//   program's queries are small, or ids only); a later Fetch::First runs it
//   again and sees what was written meanwhile, as on SQLite.
// - LIKE has no escape character, as on SQLite.
// - Inside a transaction every statement runs under a savepoint, so a failed
//   statement is undone alone and the transaction goes on; on PostgreSQL it
//   would otherwise abort the whole transaction.
// - A read-only connection runs every transaction read-only: no write reaches
//   the server.
//
// The class is defined across postgres_*.cc by concern: the session
// (connecting, answers, reconnecting, the run lock), transactions, statements,
// results and cursors, the deferred writes' pipeline, the read-ahead with its
// second session, the scratch copy, and the tables' statistics. The SQL text
// sent and the connection strings have headers of their own.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/gen_db.h"

struct pg_conn;
struct pg_result;

namespace tessel {

class PostgresDb final : public GenDB {
 public:
  // Connects to the database that `connInfo` names. Returns null and sets
  // *error (naming the database, never the whole string) when the string holds
  // a password or cannot be parsed, the server cannot be reached or refuses,
  // or the database is not UTF-8. `readOnly` makes every transaction of the
  // connection read-only.
  static std::unique_ptr<PostgresDb> Open(const std::string& connInfo, std::string prefix, bool readOnly,
                                          std::string* error);
  ~PostgresDb() override;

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
  // Writes deferred go to the server in one pipeline with the next
  // statement that needs an answer; each new id is the table's largest + 1,
  // read once per transaction and counted on from there.
  bool CanDeferWrites() const override { return !readOnly_; }
  void DeferWrites(bool on) override;
  bool FlushWrites() override;
  bool Begin() override;
  bool Commit() override;
  bool Rollback() override;
  bool InTransaction() const override;
  bool BeginSavepoint() override;
  bool ReleaseSavepoint() override;
  bool RollbackToSavepoint() override;
  bool dbActive() override;
  bool dbReconnect() override;
  PracticeLock LockPractice() override;
  // Nothing to do: what the server committed is in the database.
  bool dbEndRun() override;
  // A table needs statistics when it has never been analyzed, or when more
  // rows were written since than the server's own background analysis waits
  // for by default; only its owner, the database's or a superuser may
  // analyze it.
  bool FindStaleStatistics(const std::vector<std::string>& tables, StaleStatistics* stale) override;
  bool AnalyzeTables(const std::vector<std::string>& tables) override;
  bool ReadOnly() const override { return readOnly_; }
  std::string_view Engine() const override { return "postgresql"; }
  const std::string& Location() const override { return location_; }

  // Reads the queries ahead in one round trip, outside a transaction only;
  // a statement of the connection that may write, or a transaction, drops
  // what was read ahead and not yet opened.
  void dbReadAhead(const std::vector<SqlQuery>& queries) override;
  bool ReadsAhead() const override { return !InTransaction(); }
  // Inside a transaction while writes are deferred: the queries go behind
  // the deferred writes, and all come back in the round trip that waits for
  // those writes. One that fails there fails the transaction as a deferred
  // write does (FlushWrites false).
  void dbReadBeforeWriting(const std::vector<SqlQuery>& queries) override;
  bool ReadsBeforeWriting() const override { return ReadsAhead() || Deferring(); }

  // Number of round trips to the server so far (for benchmarks).
  long RoundTrips() const { return roundTrips_; }
  long StatementCount() const override { return statements_; }
  long RoundTripCount() const override { return roundTrips_; }

  // Makes this session a scratch copy of the practice, for a preview: each
  // table of `copies` (named as the program names it, prefix included) gets
  // a temporary copy, with its rows, defaults and indexes, that every later
  // statement of the session finds before the table itself; `creates`
  // (CREATE TEMPORARY ... statements) make the tables the practice does not
  // have. Afterwards every transaction of the session is read-only for the
  // practice's own tables, so nothing can reach them even by mistake, and a
  // lost session is not reconnected (its copies went with it). The copies
  // vanish when the session ends, also when the program is killed. False with
  // LastError() when they cannot be made; nothing is left behind then.
  [[nodiscard]] bool MakeScratchCopy(const std::vector<std::string>& copies, const std::vector<std::string>& creates);

 private:
  // --- Results and cursors (postgres_results.cc)

  // Rows first to end - 1 of a result, which several may share (the rows
  // of one key of a grouped read-ahead).
  struct Rows {
    std::shared_ptr<pg_result> result;
    int first = 0;
    int end = 0;
    int Count() const { return end - first; }
  };
  struct Cursor {
    Rows rows;
    std::string sql;
    SqlParams params;
    int row = -1;        // current row (counted from rows.first), -1 before the first
    bool fresh = false;  // the result was just fetched by dbOpenQuery
    bool done = false;   // at the end: stays there until Fetch::First
  };
  // A result handle that clears itself.
  struct ResultDeleter {
    void operator()(pg_result* result) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  // All the rows of `result`.
  static Rows AllRows(Result result);
  const Cursor* CurrentRow(int cursor, int column) const;

  // --- Statements (postgres_statements.cc)

  struct Prepared {
    std::string name;
    int paramCount = 0;
  };
  // A statement ready to send: its prepared name (or text) and its values
  // as text.
  struct Bound {
    std::string key;                      // the SQL text as the caller wrote it
    const Prepared* prepared = nullptr;   // prepared before
    Prepared fresh;                       // to be prepared with this statement (name empty: not)
    std::string text;                     // the server's text, when not prepared before
    std::vector<std::string> values;      // each value as text
    std::vector<bool> nulls;
    const char* Name() const {
      return prepared ? prepared->name.c_str() : fresh.name.empty() ? nullptr : fresh.name.c_str();
    }
  };

  // Fills *bound for `sql` with `params`. False (with lastError_) when the
  // values do not fit the statement.
  bool BindStatement(std::string_view sql, const SqlParams& params, Bound* bound);
  // Sends the bound statement (prepared, or with its text).
  bool SendBound(const Bound& bound);
  // Runs `sql` with `params` as one statement, under a savepoint inside a
  // transaction, in one round trip. Null (with lastError_) on failure.
  Result Run(std::string_view sql, const SqlParams& params);

  // --- The session (postgres_session.cc)

  PostgresDb(pg_conn* conn, std::string location, std::string prefix, bool readOnly);
  // Settings every session starts with. False (with lastError_) on failure.
  bool SetUpSession();
  // Runs a command without values and outside the savepoint rule (BEGIN,
  // COMMIT...). Null on failure.
  Result RunPlain(const char* sql);
  // The next result of what was sent, as PQgetResult gives it (the
  // process sleeps while it waits).
  pg_result* NextResult();
  // Every result of the command string just sent (false: it was not), the
  // last one kept, as PQexec gives it.
  Result LastResult(bool sent);
  // The first result of the next command of a pipeline, the others of it
  // read and dropped; null when the connection failed.
  Result FirstResultOfCommand();
  // Leaves pipeline mode. False (the session broken, with lastError_) when
  // results were left unread: the session is out of step with this engine.
  bool ExitPipeline();
  void NoteFailure(const pg_result* result);

  // --- Deferred writes (postgres_deferred_writes.cc)

  // A deferred command whose answer is still to be read: a write, or the
  // preparing of its text (`key`) that goes with it.
  struct PendingWrite {
    std::string key;
    bool prepare = false;
  };

  bool Deferring() const { return deferWrites_ && InTransaction(); }
  // Sends `sql` with `params` as a deferred write. False when it could not
  // be sent, or a deferred write failed before.
  bool SendDeferred(std::string_view sql, const SqlParams& params);
  // Reads the answer of each deferred write, in order, up to the statement
  // sent after them (the pipeline stays open); the first that failed is kept
  // in deferredFailure_.
  void ReadDeferredAnswers();
  // Ends the pipeline of deferred writes: one round trip. False when one of
  // them failed.
  bool SyncWrites();
  // The id dbInsertNew gives the next row of `table` (prefixed) while
  // deferring. False (with lastError_) when it cannot be read.
  bool NextId(const std::string& table, const std::string& idColumn, int64_t* id);

  // --- Reading ahead and the second session (postgres_read_ahead.cc)

  // The key of a query read ahead.
  static std::string ReadAheadKey(std::string_view sql, const SqlParams& params);
  // One statement of a read-ahead: a query (`key` its read-ahead key), or
  // the queries of one group form with the same other values (`parts`: the
  // key each shows, and its read-ahead key).
  struct AheadStatement {
    SqlQuery query;
    std::string key;
    std::vector<std::pair<std::string, std::string>> parts;
  };
  // The statements that read `queries` ahead: those not read ahead already,
  // the ones of a group form together.
  std::vector<AheadStatement> AheadStatements(const std::vector<SqlQuery>& queries) const;
  // A read-ahead ready to send: its statements, each bound one (`sent[i]`
  // the statement of `bound[i]`; one that cannot be bound is left out and
  // reported when opened), the texts it prepares (a text prepared twice by
  // it goes by the first one's name), and how many queries it stands for.
  struct AheadBatch {
    std::vector<AheadStatement> statements;
    std::vector<Bound> bound;
    std::vector<const AheadStatement*> sent;
    std::unordered_map<std::string, Prepared> preparing;
    size_t wanted = 0;
  };
  AheadBatch BindAhead(std::vector<AheadStatement> statements);
  // Sends a bound read-ahead; false when it could not be sent whole.
  bool SendAhead(const AheadBatch& batch);
  // Reads the answers of a read-ahead SendAhead sent (`sent` its outcome)
  // and keeps them.
  void CollectAhead(AheadBatch& batch, bool sent);
  // The second session of a read-only connection, opened at its first use;
  // null where there is none (see reader_).
  PostgresDb* Reader();
  // Keeps the rows of each statement of `batch` that `results` (in the order
  // of batch.bound) holds as the results of the queries it stands for.
  void KeepAhead(AheadBatch& batch, std::vector<Result>& results);
  // Keeps the rows of a grouped read-ahead as the results of the queries it
  // stands for: `parts` are the key each shows in column `keyColumn` and
  // its read-ahead key.
  void HandOut(const Rows& rows, int keyColumn, const std::vector<std::pair<std::string, std::string>>& parts);

  // --- State

  pg_conn* conn_;
  std::string location_;
  bool readOnly_;
  bool lockHeld_ = false;  // this session holds the practice's run lock
  bool scratch_ = false;   // the session holds a scratch copy (MakeScratchCopy)
  long roundTrips_ = 0;
  long statements_ = 0;
  long preparedNames_ = 0;  // names given to prepared statements so far
  std::map<int, Cursor> cursors_;
  // Prepared statements of this connection by SQL text as the caller wrote it.
  std::unordered_map<std::string, Prepared> prepared_;
  bool deferWrites_ = false;
  std::vector<PendingWrite> pending_;  // deferred commands not yet answered
  std::string deferredFailure_;        // why a deferred write failed; "" while none has
  // The next free id of each table written while deferring, counted from
  // its largest id once per transaction. (Another session's new row would
  // take the id first and make the insert fail: ids are primary keys.)
  std::unordered_map<std::string, int64_t> nextIds_;
  // Results read ahead by ReadAheadKey, each opened at most once.
  std::unordered_map<std::string, Rows> readAhead_;
  // A read-only connection shares a large read-ahead with a second session
  // on the same database, which the server answers at the same time: the
  // program waits for the larger half only. Opened once, at the first such
  // read-ahead; where it cannot be, this session reads alone.
  std::string connInfo_;
  std::unique_ptr<PostgresDb> reader_;
  bool readerTried_ = false;
};

}  // namespace tessel
