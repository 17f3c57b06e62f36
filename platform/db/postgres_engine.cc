#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace tessel {

namespace {

// Prepared statements kept per connection; texts beyond this run unprepared,
// so a caller that formats values into its SQL cannot fill the server.
constexpr size_t kMaxPrepared = 1000;
constexpr const char* kSavepoint = "SAVEPOINT tessel_stmt";
constexpr const char* kRelease = "RELEASE SAVEPOINT tessel_stmt";
constexpr const char* kUndo = "ROLLBACK TO SAVEPOINT tessel_stmt; RELEASE SAVEPOINT tessel_stmt";
constexpr Oid kBoolType = 16;
// Deferred writes sent before their answers are read: the answers wait in
// the socket meanwhile, and a server whose answers are not read stops
// reading too.
constexpr size_t kMostPendingWrites = 256;
// Results read ahead and not yet opened are kept up to this number; a batch
// that would pass it drops them all first.
constexpr size_t kMaxReadAhead = 4096;
// Statements of a read-ahead from which a read-only connection shares them
// with a second session; fewer cost more to wake it than it saves.
constexpr size_t kFewestSplitAhead = 4;
// How long a wait for the server's answer polls the socket before it sleeps
// in the kernel. A local server answers a small statement within tens of
// microseconds, but waking a sleeping process costs about as much again (far
// more on a virtual machine), once per round trip; past this a remote or
// busy server is waited for the usual way.
constexpr std::chrono::microseconds kSpinWait{200};

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool SameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Words that end the pattern of a LIKE: what follows belongs to the
// surrounding statement.
bool EndsLikePattern(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "AND",  "OR",   "ORDER", "GROUP", "HAVING", "LIMIT",   "OFFSET", "UNION",   "INTERSECT", "EXCEPT", "THEN",
      "WHEN", "ELSE", "END",   "FROM",  "WHERE",  "AS",      "ON",     "JOIN",    "INNER",     "LEFT",   "RIGHT",
      "FULL", "CROSS", "USING", "INTO", "WINDOW", "RETURNING", "FOR",  "IS",      "NOT",       "LIKE",   "ILIKE"};
  for (std::string_view end : kWords) {
    if (SameWord(word, end)) return true;
  }
  return false;
}

// First keyword of a statement that may be prepared (DDL and session commands
// are sent as they are).
bool IsPreparable(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\n' || sql[i] == '\r' || sql[i] == '(')) {
    ++i;
  }
  size_t end = i;
  while (end < sql.size() && IsWordChar(sql[end])) ++end;
  const std::string_view word = sql.substr(i, end - i);
  for (std::string_view kind : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"}) {
    if (SameWord(word, kind)) return true;
  }
  return false;
}

// True for a statement that only reads: a SELECT without a locking clause.
// (A SELECT may still call a function that writes; the program's do not.)
bool IsReadOnlyStatement(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\n' || sql[i] == '\r' || sql[i] == '(')) {
    ++i;
  }
  size_t end = i;
  while (end < sql.size() && IsWordChar(sql[end])) ++end;
  if (!SameWord(sql.substr(i, end - i), "SELECT")) return false;
  // FOR UPDATE / FOR SHARE lock rows: not to be done early.
  for (size_t at = sql.find_first_of("Ff", end); at != std::string_view::npos; at = sql.find_first_of("Ff", at + 1)) {
    if (at > 0 && IsWordChar(sql[at - 1])) continue;
    if (at + 3 <= sql.size() && SameWord(sql.substr(at, 3), "FOR") && (at + 3 == sql.size() || !IsWordChar(sql[at + 3]))) {
      return false;
    }
  }
  return true;
}

// True for an UPDATE: it changes no table's ids.
bool IsUpdate(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\n' || sql[i] == '\r')) ++i;
  size_t end = i;
  while (end < sql.size() && IsWordChar(sql[end])) ++end;
  return SameWord(sql.substr(i, end - i), "UPDATE");
}

std::string Trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Parsed connection options, freed on scope exit.
struct ConnOptions {
  PQconninfoOption* options = nullptr;
  explicit ConnOptions(const std::string& connInfo) {
    char* message = nullptr;
    options = PQconninfoParse(connInfo.c_str(), &message);
    // libpq's message may quote a piece of the string: it is not shown.
    if (message) PQfreemem(message);
  }
  ~ConnOptions() {
    if (options) PQconninfoFree(options);
  }
  ConnOptions(const ConnOptions&) = delete;
  ConnOptions& operator=(const ConnOptions&) = delete;
  const char* Value(const char* keyword) const {
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
      if (std::strcmp(o->keyword, keyword) == 0) return o->val && *o->val ? o->val : nullptr;
    }
    return nullptr;
  }
};

// SQLSTATEs of a refusal that is not the statement's own record's: the
// connection or the server failed, or the session may not write, or its
// transaction cannot go on.
bool IsServerFailure(const char* sqlstate) {
  if (!sqlstate) return false;
  const std::string_view state(sqlstate);
  auto inClass = [&](std::string_view prefix) { return state.substr(0, prefix.size()) == prefix; };
  return inClass("08")         // connection lost or refused
         || inClass("25")      // read-only transaction (25006), a transaction that can no longer go on
         || inClass("28")      // the role may no longer log in
         || state == "42501"   // permission denied
         || inClass("53")      // out of disk, memory or connections
         || inClass("55P03")   // a lock still held after lock_timeout
         || inClass("57")      // cancelled, or the server shutting down
         || state == "40001"   // serialization failure
         || state == "40P01"   // deadlock
         || inClass("58")      // I/O error of the server
         || inClass("XX");     // internal error, corrupted data or index
}

// The run lock: a session advisory lock of this class, keyed on the practice.
constexpr int kLockClass = 0x5453454C;  // "TSEL"
// The same wait as the SQLite engine's busy timeout.
constexpr const char* kLockTimeout = "5s";

}  // namespace

std::string PostgresSqlText(std::string_view sql, int* paramCount) {
  std::string out;
  out.reserve(sql.size() + 16);
  int count = 0;
  int depth = 0;
  size_t codeEnd = 0;          // out position just after the last code character
  std::vector<int> likeDepths;  // LIKEs whose pattern has not ended yet
  bool afterLike = false;       // the pattern of the innermost LIKE has not begun

  auto endLike = [&] {
    out.insert(codeEnd, " ESCAPE ''");
    codeEnd += 10;
    likeDepths.pop_back();
  };
  auto code = [&](std::string_view text) {
    out += text;
    codeEnd = out.size();
    afterLike = false;
  };

  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name: copied whole; a doubled quote stays inside.
      size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = end < sql.size() ? end + 1 : end;
      code(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      out += sql.substr(i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      out += sql.substr(i, stop - i);
      i = stop;
    } else if (c == '?') {
      code("$" + std::to_string(++count));
      ++i;
    } else if (IsWordChar(c)) {
      size_t end = i;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      const std::string_view word = sql.substr(i, end - i);
      if (!likeDepths.empty() && likeDepths.back() == depth && !afterLike) {
        if (SameWord(word, "ESCAPE")) {
          likeDepths.pop_back();  // the statement chose its own escape
        } else if (EndsLikePattern(word)) {
          endLike();
        }
      }
      code(word);
      if (SameWord(word, "LIKE") || SameWord(word, "ILIKE")) {
        likeDepths.push_back(depth);
        afterLike = true;
      }
      i = end;
    } else if (c == '(') {
      code("(");
      ++depth;
      ++i;
    } else if (c == ')' || c == ',' || c == ';') {
      const int closes = c == ')' ? depth - 1 : depth;
      while (!likeDepths.empty() && likeDepths.back() > closes) endLike();
      if (c != ')' && !likeDepths.empty() && likeDepths.back() == depth && !afterLike) endLike();
      code(std::string_view(&sql[i], 1));
      if (c == ')') --depth;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      out += c;
      ++i;
    } else {
      code(std::string_view(&sql[i], 1));
      ++i;
    }
  }
  while (!likeDepths.empty()) endLike();
  *paramCount = count;
  return out;
}

bool ConnInfoHasPassword(const std::string& connInfo) {
  const ConnOptions parsed(connInfo);
  return parsed.options && parsed.Value("password") != nullptr;
}

bool ConnInfoSameDatabase(const std::string& a, const std::string& b) {
  const ConnOptions first(a);
  const ConnOptions second(b);
  if (!first.options || !second.options) return false;
  PQconninfoOption* defaults = PQconndefaults();
  const auto effective = [defaults](const ConnOptions& parsed, const char* keyword) {
    if (const char* value = parsed.Value(keyword)) return std::string(value);
    for (PQconninfoOption* o = defaults; o && o->keyword; ++o) {
      if (std::strcmp(o->keyword, keyword) == 0) return std::string(o->val ? o->val : "");
    }
    return std::string();
  };
  const auto database = [&effective](const ConnOptions& parsed) {
    const std::string name = effective(parsed, "dbname");
    return name.empty() ? effective(parsed, "user") : name;
  };
  bool same = database(first) == database(second);
  for (const char* keyword : {"service", "host", "hostaddr", "port", "options"}) {
    same = same && effective(first, keyword) == effective(second, keyword);
  }
  if (defaults) PQconninfoFree(defaults);
  return same;
}

std::string ConnInfoLocation(const std::string& connInfo) {
  const ConnOptions parsed(connInfo);
  if (!parsed.options) return "postgresql:(unreadable connection string)";
  std::string location = "postgresql:";
  bool first = true;
  for (const char* keyword : {"service", "dbname", "host", "hostaddr", "port", "user"}) {
    const char* value = parsed.Value(keyword);
    if (!value) continue;
    if (!first) location += ' ';
    location += keyword;
    location += '=';
    location += value;
    first = false;
  }
  return location;
}

void PostgresDb::ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

PostgresDb::PostgresDb(pg_conn* conn, std::string location, std::string prefix, bool readOnly)
    : GenDB(std::move(prefix)), conn_(conn), location_(std::move(location)), readOnly_(readOnly) {}

PostgresDb::~PostgresDb() {
  // Closing the connection rolls back a transaction left open.
  PQfinish(conn_);
}

namespace {

// Connects with the options of `connInfo`, text sent and received as UTF-8.
// Options before dbname are defaults that `connInfo` may change: a server
// that stops answering over the network is noticed within about a minute
// instead of hanging the run.
pg_conn* Connect(const std::string& connInfo) {
  const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "fallback_application_name", "dbname", "client_encoding", nullptr};
  const char* values[] = {"20", "30", "10", "3", "tessel", connInfo.c_str(), "UTF8", nullptr};
  return PQconnectdbParams(keywords, values, 1);
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

std::unique_ptr<PostgresDb> PostgresDb::Open(const std::string& connInfo, std::string prefix, bool readOnly,
                                             std::string* error) {
  {
    const ConnOptions parsed(connInfo);
    if (!parsed.options) {
      *error = "The PostgreSQL connection string (ConnInfo) cannot be read; check its keywords and quotes";
      return nullptr;
    }
    if (parsed.Value("password")) {
      *error = "The PostgreSQL connection string (ConnInfo) must not hold a password; put it in ~/.pgpass "
               "or the file named by PGPASSFILE";
      return nullptr;
    }
    // A whole connection string inside dbname would be expanded by libpq
    // and could carry a password past the check above.
    const char* dbname = parsed.Value("dbname");
    if (dbname && (std::strchr(dbname, '=') || std::strstr(dbname, "://"))) {
      *error = "The PostgreSQL connection string (ConnInfo) must name its database with a plain dbname";
      return nullptr;
    }
  }
  std::string location = ConnInfoLocation(connInfo);
  pg_conn* conn = Connect(connInfo);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    *error = "Cannot connect to the PostgreSQL database " + location + ": " +
             (conn ? Trimmed(PQerrorMessage(conn)) : std::string("out of memory"));
    PQfinish(conn);
    return nullptr;
  }
  const char* encoding = PQparameterStatus(conn, "server_encoding");
  if (!encoding || std::strcmp(encoding, "UTF8") != 0) {
    *error = "The PostgreSQL database " + location + " is not UTF-8 (server_encoding " +
             (encoding ? encoding : "unknown") + "); create it with ENCODING 'UTF8'";
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  std::unique_ptr<PostgresDb> db(new PostgresDb(conn, std::move(location), std::move(prefix), readOnly));
  db->connInfo_ = connInfo;  // it holds no password (refused above)
  if (!db->SetUpSession()) {
    *error = "Cannot set up the session on " + db->Location() + ": " + db->LastError();
    return nullptr;
  }
  return db;
}

bool PostgresDb::SetUpSession() {
  // Quotes in SQL texts are escaped the standard way, so a backslash is an
  // ordinary character as on SQLite.
  // A row another session holds locked is waited for as long as SQLite
  // waits for a locked file; then the statement fails and the run stops.
  std::string setup = "SET standard_conforming_strings = on; SET client_min_messages = warning; SET lock_timeout = '" +
                      std::string(kLockTimeout) + "'";
  if (readOnly_) setup += "; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
  // A practice only read (FROM) gets lookups by key, each text run thousands
  // of times: one plan serves every value, where the server would otherwise
  // plan many of them anew each time (a fifth of its work). The setting is
  // there from server version 12 on.
  if (readOnly_ && PQserverVersion(conn_) >= 120000) setup += "; SET plan_cache_mode = force_generic_plan";
  return RunPlain(setup.c_str()) != nullptr;
}

void PostgresDb::NoteFailure(const pg_result* result) {
  const char* sqlstate = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  lastError_ = primary ? std::string(primary) : Trimmed(PQerrorMessage(conn_));
  if (PQstatus(conn_) != CONNECTION_OK) {
    broken_ = true;
    lastError_ = "lost the connection to the database server (" + location_ + "): " + lastError_;
  } else if (IsServerFailure(sqlstate)) {
    broken_ = true;
  }
}

PGresult* PostgresDb::NextResult() {
  const auto start = std::chrono::steady_clock::now();
  while (PQisBusy(conn_) && PQconsumeInput(conn_) && PQisBusy(conn_) &&
         std::chrono::steady_clock::now() - start < kSpinWait) {
  }
  return PQgetResult(conn_);
}

PostgresDb::Result PostgresDb::LastResult(bool sent) {
  // As PQexec: the last result of the command string.
  Result last;
  if (!sent) return last;
  while (PGresult* result = NextResult()) {
    last.reset(result);
    if (PQstatus(conn_) != CONNECTION_OK) break;
  }
  return last;
}

PostgresDb::Result PostgresDb::RunPlain(const char* sql) {
  // A command of its own (BEGIN, COMMIT, a savepoint) waits for the
  // deferred writes, and is not sent when one of them failed: the
  // transaction then only takes a rollback.
  if (!SyncWrites()) return nullptr;
  ++statements_;
  ++roundTrips_;
  Result result = LastResult(PQsendQuery(conn_, sql));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    NoteFailure(result.get());
    return nullptr;
  }
  return result;
}

bool PostgresDb::BindStatement(std::string_view sql, const SqlParams& params, Bound* bound) {
  bound->key = std::string(sql);
  // The statement: prepared before, to be prepared now, or sent as it is.
  int paramCount = 0;
  auto found = prepared_.find(bound->key);
  if (found != prepared_.end()) {
    bound->prepared = &found->second;
    paramCount = bound->prepared->paramCount;
  } else {
    bound->text = PostgresSqlText(sql, &paramCount);
    if (prepared_.size() < kMaxPrepared && IsPreparable(sql)) {
      bound->fresh.name = "t" + std::to_string(++preparedNames_);
      bound->fresh.paramCount = paramCount;
    }
  }
  if (static_cast<int>(params.size()) != paramCount) {
    lastError_ = "wrong number of values for: " + bound->key;
    return false;
  }
  bound->values.assign(params.size(), std::string());
  bound->nulls.assign(params.size(), true);
  for (size_t i = 0; i < params.size(); ++i) {
    if (const auto* number = std::get_if<int64_t>(&params[i])) {
      bound->values[i] = std::to_string(*number);
      bound->nulls[i] = false;
    } else if (const auto* value = std::get_if<std::string>(&params[i])) {
      if (value->find('\0') != std::string::npos) {
        lastError_ = "a text value holds a NUL character in: " + bound->key;
        return false;
      }
      bound->values[i] = *value;
      bound->nulls[i] = false;
    }
  }
  return true;
}

bool PostgresDb::SendBound(const Bound& bound) {
  const int count = static_cast<int>(bound.values.size());
  std::vector<const char*> values(bound.values.size(), nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!bound.nulls[i]) values[i] = bound.values[i].c_str();
  }
  if (const char* name = bound.Name()) {
    return PQsendQueryPrepared(conn_, name, count, values.data(), nullptr, nullptr, 0);
  }
  return PQsendQueryParams(conn_, bound.text.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0);
}

PostgresDb::Result PostgresDb::Run(std::string_view sql, const SqlParams& params) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    NoteFailure(nullptr);
    return nullptr;
  }
  // The transaction failed with a deferred write: nothing more runs in it.
  if (!deferredFailure_.empty()) {
    lastError_ = deferredFailure_;
    return nullptr;
  }
  Bound bound;
  if (!BindStatement(sql, params, &bound)) return nullptr;
  ++statements_;
  const std::string& key = bound.key;
  const Prepared* prepared = bound.prepared;
  const Prepared& fresh = bound.fresh;
  const std::string& text = bound.text;
  const bool guarded = InTransaction();
  const bool prepare = !fresh.name.empty();
  const char* name = bound.Name();

  // One command alone needs no pipeline.
  if (!guarded && !prepare) {
    ++roundTrips_;
    Result result = LastResult(SendBound(bound));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      NoteFailure(result.get());
      if (!prepared) lastError_ += " in: " + key;
      return nullptr;
    }
    return result;
  }

  // Savepoint, prepare, run and release go to the server together and come
  // back in one round trip, behind the deferred writes not yet answered.
  ++roundTrips_;
  const bool afterDeferred = !pending_.empty();
  if (!afterDeferred && !PQenterPipelineMode(conn_)) {
    NoteFailure(nullptr);
    return nullptr;
  }
  bool sent = true;
  int commands = 0;
  int prepareAt = -1;
  if (guarded) {
    sent = sent && PQsendQueryParams(conn_, kSavepoint, 0, nullptr, nullptr, nullptr, nullptr, 0);
    ++commands;
  }
  if (prepare) {
    sent = sent && PQsendPrepare(conn_, name, text.c_str(), 0, nullptr);
    prepareAt = commands++;
  }
  const int runAt = commands++;
  sent = sent && SendBound(bound);
  if (guarded) {
    sent = sent && PQsendQueryParams(conn_, kRelease, 0, nullptr, nullptr, nullptr, nullptr, 0);
    ++commands;
  }
  sent = sent && PQpipelineSync(conn_);

  // The answers of the deferred writes, then the first result of each
  // command, in order, then the sync.
  if (afterDeferred && sent) ReadDeferredAnswers();
  pending_.clear();
  std::vector<Result> results(static_cast<size_t>(commands));
  if (sent) {
    for (int i = 0; i < commands && PQstatus(conn_) == CONNECTION_OK; ++i) {
      results[static_cast<size_t>(i)] = FirstResultOfCommand();
    }
    while (PQstatus(conn_) == CONNECTION_OK) {
      Result result(NextResult());
      if (!result || PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
    }
  }
  if (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK) {
    // Results left unread: the session is out of step with this engine.
    broken_ = true;
    lastError_ = "the database connection is out of step (" + location_ + "): " + Trimmed(PQerrorMessage(conn_));
    return nullptr;
  }

  if (!deferredFailure_.empty()) {
    // The statement was not run: an earlier deferred write failed.
    lastError_ = deferredFailure_;
    return nullptr;
  }
  auto succeeded = [&](int at) {
    const pg_result* result = results[static_cast<size_t>(at)].get();
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  };
  if (prepare && succeeded(prepareAt)) prepared_.emplace(key, fresh);
  bool ok = sent;
  for (int i = 0; ok && i < commands; ++i) ok = succeeded(i);
  if (ok) return std::move(results[static_cast<size_t>(runAt)]);

  // Report the first command that failed; an aborted one only followed it.
  const pg_result* failed = nullptr;
  for (const Result& result : results) {
    if (result && PQresultStatus(result.get()) != PGRES_PIPELINE_ABORTED &&
        PQresultStatus(result.get()) != PGRES_COMMAND_OK && PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      failed = result.get();
      break;
    }
  }
  NoteFailure(failed);
  if (!prepared && !broken_) lastError_ += " in: " + key;
  if (guarded && PQstatus(conn_) == CONNECTION_OK) {
    // Undo the failed statement alone; the transaction goes on.
    const std::string error = lastError_;
    RunPlain(kUndo);
    lastError_ = error;
  }
  return nullptr;
}

bool PostgresDb::SendDeferred(std::string_view sql, const SqlParams& params) {
  if (!deferredFailure_.empty()) {
    lastError_ = deferredFailure_;
    return false;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    NoteFailure(nullptr);
    return false;
  }
  Bound bound;
  if (!BindStatement(sql, params, &bound)) return false;
  if (pending_.empty() && !PQenterPipelineMode(conn_)) {
    NoteFailure(nullptr);
    return false;
  }
  ++statements_;
  bool sent = true;
  if (!bound.fresh.name.empty()) {
    sent = PQsendPrepare(conn_, bound.fresh.name.c_str(), bound.text.c_str(), 0, nullptr);
    // Later statements of the text go by its name; a prepare that fails
    // fails the transaction, and the name is dropped when it is answered.
    if (sent) {
      pending_.push_back({bound.key, true});
      prepared_.emplace(bound.key, bound.fresh);
    }
  }
  sent = sent && SendBound(bound);
  if (sent) pending_.push_back({std::move(bound.key), false});
  // On its way now: the server runs it while the program goes on.
  sent = sent && PQflush(conn_) == 0;
  if (!sent) {
    NoteFailure(nullptr);
    SyncWrites();
    return false;
  }
  return pending_.size() < kMostPendingWrites || SyncWrites();
}

PostgresDb::Result PostgresDb::FirstResultOfCommand() {
  Result first;
  while (PQstatus(conn_) == CONNECTION_OK) {
    PGresult* result = NextResult();
    if (!result) break;  // the end of this command's results
    if (!first) {
      first.reset(result);
    } else {
      PQclear(result);
    }
  }
  return first;
}

void PostgresDb::ReadDeferredAnswers() {
  for (const PendingWrite& write : pending_) {
    const Result first = FirstResultOfCommand();
    const ExecStatusType status = first ? PQresultStatus(first.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) continue;
    if (write.prepare) prepared_.erase(write.key);
    // The first failure decides; the commands after it were only skipped.
    if (deferredFailure_.empty()) {
      NoteFailure(first.get());
      deferredFailure_ = lastError_.empty() ? "a deferred write failed" : lastError_;
    }
  }
}

bool PostgresDb::SyncWrites() {
  if (pending_.empty()) return deferredFailure_.empty();
  ++roundTrips_;
  if (PQpipelineSync(conn_)) {
    ReadDeferredAnswers();
    while (PQstatus(conn_) == CONNECTION_OK) {
      Result result(NextResult());
      if (result && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
    }
  } else if (deferredFailure_.empty()) {
    NoteFailure(nullptr);
    deferredFailure_ = lastError_;
  }
  pending_.clear();
  if (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK) {
    broken_ = true;
    lastError_ = "the database connection is out of step (" + location_ + "): " + Trimmed(PQerrorMessage(conn_));
    if (deferredFailure_.empty()) deferredFailure_ = lastError_;
  }
  if (PQstatus(conn_) != CONNECTION_OK && deferredFailure_.empty()) {
    NoteFailure(nullptr);
    deferredFailure_ = lastError_;
  }
  if (deferredFailure_.empty()) return true;
  lastError_ = deferredFailure_;
  return false;
}

void PostgresDb::DeferWrites(bool on) {
  if (!on) SyncWrites();
  deferWrites_ = on && !readOnly_;
}

bool PostgresDb::FlushWrites() {
  if (SyncWrites()) return true;
  lastError_ = deferredFailure_;
  return false;
}

bool PostgresDb::NextId(const std::string& table, const std::string& idColumn, int64_t* id) {
  auto known = nextIds_.find(table);
  if (known != nextIds_.end()) {
    *id = known->second;
    return true;
  }
  Result result = Run("SELECT COALESCE(MAX(" + idColumn + "), 0) + 1 FROM " + table, {});
  if (!result || PQntuples(result.get()) != 1) return false;
  *id = std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
  return true;
}

std::string PostgresDb::ReadAheadKey(std::string_view sql, const SqlParams& params) {
  std::string key(sql);
  for (const SqlValue& value : params) {
    key += '\0';
    if (const auto* number = std::get_if<int64_t>(&value)) {
      key += 'i' + std::to_string(*number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      key += 's' + std::to_string(text->size()) + ':' + *text;
    } else {
      key += 'n';
    }
  }
  return key;
}

std::vector<PostgresDb::AheadStatement> PostgresDb::AheadStatements(const std::vector<SqlQuery>& queries) const {
  std::vector<AheadStatement> statements;
  std::unordered_map<std::string, size_t> groups;  // the statement of each group form and values
  std::unordered_set<std::string> seen;
  for (const SqlQuery& query : queries) {
    // Only reads: what a query does must not happen before it is opened.
    if (!IsPreparable(query.sql) || !IsReadOnlyStatement(query.sql)) continue;
    std::string key = ReadAheadKey(query.sql, query.params);
    if (readAhead_.count(key) || !seen.insert(key).second) continue;
    const SqlGroupForm* form = query.group.get();
    // A form that does not begin as the query does is not its form.
    const std::string_view text(query.sql);
    if (form && (!text.starts_with(form->before) || !text.substr(form->before.size()).starts_with(" = ?"))) {
      form = nullptr;
    }
    const int64_t* id =
        form && form->keyParam < query.params.size() ? std::get_if<int64_t>(&query.params[form->keyParam]) : nullptr;
    if (!id) {
      statements.push_back({query, std::move(key), {}});
      continue;
    }
    SqlParams others = query.params;
    others[form->keyParam] = std::monostate{};
    const auto [group, added] = groups.emplace(ReadAheadKey(form->before + '\0' + form->groupedAfter, others),
                                               statements.size());
    if (added) statements.push_back({query, key, {}});
    statements[group->second].parts.emplace_back(std::to_string(*id), std::move(key));
  }
  for (AheadStatement& statement : statements) {
    if (statement.parts.size() < 2) {
      statement.parts.clear();  // a query alone: it goes as it is
      continue;
    }
    const SqlGroupForm& form = *statement.query.group;
    std::string keys = "{";
    for (const auto& [shown, key] : statement.parts) keys += (keys.size() > 1 ? "," : "") + shown;
    statement.query.sql = form.before + " = ANY(CAST(? AS BIGINT[]))" + form.groupedAfter;
    statement.query.params[form.keyParam] = keys + "}";
  }
  return statements;
}

PostgresDb::AheadBatch PostgresDb::BindAhead(std::vector<AheadStatement> statements) {
  AheadBatch batch;
  batch.statements = std::move(statements);
  for (const AheadStatement& statement : batch.statements) {
    batch.wanted += std::max<size_t>(1, statement.parts.size());
  }
  std::unordered_map<std::string, Prepared>& preparing = batch.preparing;
  for (const AheadStatement& statement : batch.statements) {
    Bound next;
    const std::string error = lastError_;
    if (!BindStatement(statement.query.sql, statement.query.params, &next)) {
      lastError_ = error;  // reported when the query is opened
      continue;
    }
    // A text this batch prepares already goes by that name.
    if (!next.prepared) {
      auto pending = preparing.find(next.key);
      if (pending != preparing.end()) {
        next.prepared = &pending->second;
        next.fresh = Prepared();
      }
    }
    batch.bound.push_back(std::move(next));
    batch.sent.push_back(&statement);
    if (!batch.bound.back().fresh.name.empty()) preparing.emplace(batch.bound.back().key, batch.bound.back().fresh);
  }
  return batch;
}

void PostgresDb::KeepAhead(AheadBatch& batch, std::vector<Result>& results) {
  if (readAhead_.size() + batch.wanted > kMaxReadAhead) readAhead_.clear();
  for (size_t i = 0; i < batch.bound.size(); ++i) {
    if (!results[i] || PQresultStatus(results[i].get()) != PGRES_TUPLES_OK) continue;
    const AheadStatement& statement = *batch.sent[i];
    if (statement.parts.empty()) {
      readAhead_[statement.key] = AllRows(std::move(results[i]));
    } else {
      HandOut(AllRows(std::move(results[i])), statement.query.group->keyColumn, statement.parts);
    }
  }
}

void PostgresDb::dbReadAhead(const std::vector<SqlQuery>& queries) {
  if (!ReadsAhead() || broken_ || PQstatus(conn_) != CONNECTION_OK) return;
  std::vector<AheadStatement> statements = AheadStatements(queries);
  // Every other statement of a large read-ahead goes to the second session:
  // the server answers both halves at once.
  PostgresDb* reader = statements.size() >= kFewestSplitAhead ? Reader() : nullptr;
  std::vector<AheadStatement> theirs;
  if (reader) {
    std::vector<AheadStatement> mine;
    for (size_t i = 0; i < statements.size(); ++i) (i % 2 == 0 ? mine : theirs).push_back(std::move(statements[i]));
    statements = std::move(mine);
  }
  AheadBatch batch = BindAhead(std::move(statements));
  AheadBatch other = reader ? reader->BindAhead(std::move(theirs)) : AheadBatch{};
  if (batch.bound.empty() && other.bound.empty()) return;
  // The two sessions' answers are waited for together: one round trip.
  ++roundTrips_;
  statements_ += static_cast<long>(batch.bound.size() + other.bound.size());
  const bool sent = SendAhead(batch);
  const bool otherSent = reader && reader->SendAhead(other);
  CollectAhead(batch, sent);
  if (!reader) return;
  reader->CollectAhead(other, otherSent);
  if (readAhead_.size() + reader->readAhead_.size() > kMaxReadAhead) readAhead_.clear();
  for (auto& [key, rows] : reader->readAhead_) readAhead_[key] = std::move(rows);
  reader->readAhead_.clear();
}

PostgresDb* PostgresDb::Reader() {
  // Only where nothing is written and no session state (a scratch copy)
  // could make the second session read other rows.
  if (!readOnly_ || scratch_ || connInfo_.empty()) return nullptr;
  if (reader_ && (reader_->broken_ || PQstatus(reader_->conn_) != CONNECTION_OK)) reader_.reset();
  if (!reader_ && !readerTried_) {
    readerTried_ = true;
    std::string error;
    // Without it (the server allows no more sessions...) this session reads alone.
    reader_ = Open(connInfo_, dbTablePrefix(), true, &error);
  }
  return reader_.get();
}

bool PostgresDb::SendAhead(const AheadBatch& batch) {
  if (batch.bound.empty()) return false;
  if (!PQenterPipelineMode(conn_)) return false;
  // Each command with a sync of its own: one that fails leaves the others
  // alone.
  bool sent = true;
  for (const Bound& b : batch.bound) {
    if (!b.fresh.name.empty()) {
      sent = sent && PQsendPrepare(conn_, b.fresh.name.c_str(), b.text.c_str(), 0, nullptr) && PQpipelineSync(conn_);
    }
    sent = sent && SendBound(b) && PQpipelineSync(conn_);
  }
  return sent;
}

void PostgresDb::CollectAhead(AheadBatch& batch, bool sent) {
  if (batch.bound.empty()) return;
  // Every result up to the sync of each command.
  auto collect = [&]() {
    Result first;
    while (PQstatus(conn_) == CONNECTION_OK) {
      Result result(NextResult());
      if (!result) continue;  // the end of one command's results
      if (PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
      if (!first) first = std::move(result);
    }
    return first;
  };
  std::vector<Result> results(batch.bound.size());
  if (sent) {
    for (size_t i = 0; i < batch.bound.size(); ++i) {
      if (!batch.bound[i].fresh.name.empty()) {
        Result prepared = collect();
        if (prepared && PQresultStatus(prepared.get()) == PGRES_COMMAND_OK) {
          prepared_.emplace(batch.bound[i].key, batch.bound[i].fresh);
        }
      }
      results[i] = collect();
    }
  }
  if (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK) {
    broken_ = true;
    lastError_ = "the database connection is out of step (" + location_ + "): " + Trimmed(PQerrorMessage(conn_));
    return;
  }
  KeepAhead(batch, results);
}

void PostgresDb::dbReadBeforeWriting(const std::vector<SqlQuery>& queries) {
  if (!InTransaction()) {
    dbReadAhead(queries);
    return;
  }
  // Only behind writes that go out without waiting: the reads then cost the
  // one round trip that waits for those writes.
  if (!Deferring() || !deferredFailure_.empty() || broken_ || PQstatus(conn_) != CONNECTION_OK) return;
  AheadBatch batch = BindAhead(AheadStatements(queries));
  if (batch.bound.empty()) return;
  ++roundTrips_;
  statements_ += static_cast<long>(batch.bound.size());
  const bool afterDeferred = !pending_.empty();
  if (!afterDeferred && !PQenterPipelineMode(conn_)) return;
  // Behind the deferred writes, with one sync after them all: inside the
  // transaction a read that fails fails the transaction, as a deferred
  // write does.
  bool sent = true;
  for (const Bound& b : batch.bound) {
    if (!b.fresh.name.empty()) sent = sent && PQsendPrepare(conn_, b.fresh.name.c_str(), b.text.c_str(), 0, nullptr);
    sent = sent && SendBound(b);
  }
  sent = sent && PQpipelineSync(conn_);
  if (afterDeferred && sent) ReadDeferredAnswers();
  pending_.clear();
  std::vector<Result> results(batch.bound.size());
  const pg_result* failed = nullptr;
  auto check = [&](const Result& result) {
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED) {
      failed = result ? result.get() : nullptr;
      return false;
    }
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  };
  std::vector<Result> prepares(batch.bound.size());  // kept until `failed` is told
  bool allRead = sent;
  if (sent) {
    for (size_t i = 0; i < batch.bound.size() && PQstatus(conn_) == CONNECTION_OK; ++i) {
      if (!batch.bound[i].fresh.name.empty()) {
        prepares[i] = FirstResultOfCommand();
        if (check(prepares[i])) prepared_.emplace(batch.bound[i].key, batch.bound[i].fresh);
      }
      results[i] = FirstResultOfCommand();
      allRead = check(results[i]) && allRead;
    }
    while (PQstatus(conn_) == CONNECTION_OK) {
      Result result(NextResult());
      if (result && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
    }
  }
  if (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK) {
    broken_ = true;
    lastError_ = "the database connection is out of step (" + location_ + "): " + Trimmed(PQerrorMessage(conn_));
    if (deferredFailure_.empty()) deferredFailure_ = lastError_;
    return;
  }
  if (!allRead && deferredFailure_.empty()) {
    // The transaction is failed: the caller undoes the work since its
    // savepoint and does it again without deferring, where the read runs
    // on its own and its failure is its own.
    NoteFailure(failed);
    deferredFailure_ = lastError_.empty() ? "a read before writing failed" : lastError_;
  }
  if (!deferredFailure_.empty()) return;
  KeepAhead(batch, results);
}

void PostgresDb::HandOut(const Rows& rows, int keyColumn,
                         const std::vector<std::pair<std::string, std::string>>& parts) {
  const pg_result* result = rows.result.get();
  if (keyColumn < 1 || keyColumn > PQnfields(result)) return;
  // Each key's rows, one run of them; a key shown twice apart, or one no
  // query asked for, and the rows are not what the queries would give:
  // they then run on their own when opened.
  std::unordered_map<std::string, std::pair<int, int>> runs;
  std::string last;
  for (int row = rows.first; row < rows.end; ++row) {
    const char* shown = PQgetvalue(result, row, keyColumn - 1);
    if (row > rows.first && last == shown) {
      runs[last].second = row + 1;
      continue;
    }
    last = shown;
    if (!runs.emplace(last, std::make_pair(row, row + 1)).second) return;
  }
  size_t asked = 0;
  for (const auto& [shown, key] : parts) asked += runs.count(shown);
  if (asked != runs.size()) return;
  for (const auto& [shown, key] : parts) {
    Rows part = rows;
    const auto run = runs.find(shown);
    part.first = run == runs.end() ? 0 : run->second.first;
    part.end = run == runs.end() ? 0 : run->second.second;
    readAhead_[key] = std::move(part);
  }
}


PostgresDb::Rows PostgresDb::AllRows(Result result) {
  Rows rows;
  if (!result) return rows;
  rows.end = PQntuples(result.get());
  rows.result = std::shared_ptr<pg_result>(result.release(), ResultDeleter());
  return rows;
}

bool PostgresDb::dbOpenQuery(std::string_view sql, int cursor, const SqlParams& params) {
  dbCloseQuery(cursor);
  Rows rows;
  if (!readAhead_.empty()) {
    auto ahead = readAhead_.find(ReadAheadKey(sql, params));
    if (ahead != readAhead_.end()) {
      rows = std::move(ahead->second);
      readAhead_.erase(ahead);
    } else if (!IsReadOnlyStatement(sql)) {
      readAhead_.clear();
    }
  }
  if (!rows.result) rows = AllRows(Run(sql, params));
  if (!rows.result) return false;
  Cursor c;
  c.rows = std::move(rows);
  c.sql = std::string(sql);
  c.params = params;
  c.fresh = true;
  cursors_[cursor] = std::move(c);
  return true;
}

int PostgresDb::dbFetch(Fetch mode, int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return 1;
  Cursor& c = it->second;
  if (mode == Fetch::First || c.row < 0) {
    if (!c.fresh) {
      // Start over: the query runs again and sees what was written since.
      c.rows = AllRows(Run(c.sql, c.params));
    }
    c.fresh = false;
    c.row = 0;
    c.done = !c.rows.result || c.rows.Count() == 0;
    return c.done ? 1 : 0;
  }
  if (c.done) return 1;
  ++c.row;
  c.done = c.row >= c.rows.Count();
  return c.done ? 1 : 0;
}

void PostgresDb::dbCloseQuery(int cursor) {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return;
  cursors_.erase(it);
}

bool PostgresDb::dbRowCount(long* count, int cursor) {
  *count = 0;
  auto it = cursors_.find(cursor);
  if (it == cursors_.end() || !it->second.rows.result) return false;
  *count = it->second.rows.Count();
  return true;
}

const PostgresDb::Cursor* PostgresDb::CurrentRow(int cursor, int column) const {
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) return nullptr;
  const Cursor& c = it->second;
  if (!c.rows.result || c.done || c.row < 0 || c.row >= c.rows.Count()) return nullptr;
  if (column < 1 || column > PQnfields(c.rows.result.get())) return nullptr;
  return &c;
}

int64_t PostgresDb::dbGetLong(int column, int cursor) {
  const Cursor* c = CurrentRow(cursor, column);
  if (!c) return 0;
  const pg_result* result = c->rows.result.get();
  const int row = c->rows.first + c->row;
  if (PQgetisnull(result, row, column - 1)) return 0;
  const char* text = PQgetvalue(result, row, column - 1);
  if (PQftype(result, column - 1) == kBoolType) return text[0] == 't' ? 1 : 0;
  // A number stored as text reads like atol would read it.
  return std::strtoll(text, nullptr, 10);
}

bool PostgresDb::dbGetField(int column, std::string& out, int cursor) {
  out.clear();
  const Cursor* c = CurrentRow(cursor, column);
  if (!c) return false;
  const pg_result* result = c->rows.result.get();
  const int row = c->rows.first + c->row;
  if (PQgetisnull(result, row, column - 1)) return true;
  const char* text = PQgetvalue(result, row, column - 1);
  if (PQftype(result, column - 1) == kBoolType) {
    out = text[0] == 't' ? "1" : "0";  // as SQLite gives a truth value
    return true;
  }
  out.assign(text, static_cast<size_t>(PQgetlength(result, row, column - 1)));
  return true;
}

bool PostgresDb::dbExecute(std::string_view sql, const SqlParams& params) {
  readAhead_.clear();
  BeforeWrite();
  // A row added or removed another way than dbInsertNew moves the ids.
  if (!IsUpdate(sql)) nextIds_.clear();
  if (Deferring()) return SendDeferred(sql, params);
  return Run(sql, params) != nullptr;
}

bool PostgresDb::dbInsertNew(std::string_view table, std::string_view idColumn,
                             const std::vector<std::string>& columns, const SqlParams& values, int64_t* newId) {
  if (readOnly_) {
    lastError_ = "database is open read-only: " + location_;
    return false;
  }
  readAhead_.clear();
  // The new id is the largest + 1, read inside the statement (and so inside
  // the caller's transaction).
  const std::string name = dbTablePrefix() + std::string(table);
  const std::string id(idColumn);
  if (Deferring()) {
    // The id is counted here, so the insert need not be waited for.
    int64_t next = 0;
    if (!NextId(name, id, &next)) return false;
    std::string sql = "INSERT INTO " + name + " (" + id;
    std::string marks = "?";
    for (const std::string& column : columns) {
      sql += "," + column;
      marks += ",?";
    }
    sql += ") VALUES (" + marks + ")";
    SqlParams row;
    row.reserve(values.size() + 1);
    row.emplace_back(next);
    row.insert(row.end(), values.begin(), values.end());
    BeforeWrite();
    if (!SendDeferred(sql, row)) return false;
    nextIds_[name] = next + 1;
    *newId = next;
    return true;
  }
  std::string sql = "INSERT INTO " + name + " (" + id;
  std::string marks = "(SELECT COALESCE(MAX(" + id + "), 0) + 1 FROM " + name + ")";
  for (const std::string& column : columns) {
    sql += "," + column;
    marks += ",?";
  }
  sql += ") VALUES (" + marks + ") RETURNING " + id;
  BeforeWrite();
  Result result = Run(sql, values);
  if (!result || PQntuples(result.get()) != 1) return false;
  *newId = std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
  // The ids counted for deferred inserts go on after this one.
  if (auto counted = nextIds_.find(name); counted != nextIds_.end()) counted->second = *newId + 1;
  return true;
}

bool PostgresDb::Begin() {
  if (readOnly_) {
    lastError_ = "database is open read-only: " + location_;
    return false;
  }
  if (InTransaction()) {
    lastError_ = "cannot start a transaction within a transaction";
    return false;
  }
  // A transaction sees its own writes only.
  readAhead_.clear();
  nextIds_.clear();
  return RunPlain("BEGIN") != nullptr;
}

bool PostgresDb::Commit() {
  if (!InTransaction()) {
    lastError_ = "cannot commit - no transaction is active";
    return false;
  }
  BeforeWrite();
  Result result = RunPlain("COMMIT");
  if (!result) return false;
  nextIds_.clear();
  // The server answers a COMMIT of a failed transaction with ROLLBACK.
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
    lastError_ = "the transaction had failed and was rolled back";
    return false;
  }
  AfterCommit();
  return true;
}

bool PostgresDb::Rollback() {
  AfterRollback();
  SyncWrites();
  deferredFailure_.clear();
  nextIds_.clear();
  if (!InTransaction()) return true;
  return RunPlain("ROLLBACK") != nullptr;
}

bool PostgresDb::BeginSavepoint() {
  constexpr const char* kPart = "SAVEPOINT tessel_part";
  if (Deferring()) return SendDeferred(kPart, {});
  return RunPlain(kPart) != nullptr;
}

bool PostgresDb::ReleaseSavepoint() {
  if (!RunPlain("RELEASE SAVEPOINT tessel_part")) return false;
  AfterSavepointRelease();
  return true;
}

bool PostgresDb::RollbackToSavepoint() {
  SyncWrites();
  deferredFailure_.clear();
  // The writes undone may have taken ids that are free again.
  nextIds_.clear();
  return RunPlain("ROLLBACK TO SAVEPOINT tessel_part; RELEASE SAVEPOINT tessel_part") != nullptr;
}

bool PostgresDb::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PostgresDb::dbActive() {
  SyncWrites();
  if (broken_ || PQstatus(conn_) != CONNECTION_OK) return false;
  ++roundTrips_;
  Result result = LastResult(PQsendQuery(conn_, ""));
  if (result && PQresultStatus(result.get()) == PGRES_EMPTY_QUERY) return true;
  NoteFailure(result.get());
  return false;
}

bool PostgresDb::MakeScratchCopy(const std::vector<std::string>& copies, const std::vector<std::string>& creates) {
  if (readOnly_ || InTransaction()) {
    lastError_ = "a scratch copy needs a writable connection outside a transaction";
    return false;
  }
  // The schema the practice's tables are found in.
  Result found = Run("SELECT current_schema()", {});
  if (!found || PQntuples(found.get()) != 1 || PQgetisnull(found.get(), 0, 0)) {
    if (lastError_.empty()) lastError_ = "no schema of the search path exists";
    lastError_ = "cannot find the practice's schema on " + location_ + ": " + lastError_;
    return false;
  }
  std::string schema = "\"";
  for (const char* c = PQgetvalue(found.get(), 0, 0); *c; ++c) {
    schema += *c;
    if (*c == '"') schema += '"';
  }
  schema += "\".";
  std::string script = "BEGIN";
  for (const std::string& table : copies) {
    if (!IsValidTablePrefix(table)) {
      lastError_ = "not a table name: " + table;
      return false;
    }
    script += "; CREATE TEMPORARY TABLE " + table + " (LIKE " + schema + table + " INCLUDING ALL)";
    script += "; INSERT INTO pg_temp." + table + " SELECT * FROM " + schema + table;
    script += "; ANALYZE pg_temp." + table;
  }
  for (const std::string& create : creates) script += "; " + create;
  script += "; COMMIT";
  if (!RunPlain(script.c_str())) {
    const std::string error = lastError_;
    RunPlain("ROLLBACK");
    lastError_ = "cannot make a scratch copy of " + location_ + ": " + error;
    return false;
  }
  // Every name must now lead to its copy (a search path that puts pg_temp
  // after the practice's schema would not).
  for (const std::string& table : copies) {
    Result shadowed = Run("SELECT (SELECT relnamespace FROM pg_class WHERE oid = to_regclass('" + table +
                              "')) = pg_my_temp_schema()",
                          {});
    if (!shadowed || PQntuples(shadowed.get()) != 1 || PQgetvalue(shadowed.get(), 0, 0)[0] != 't') {
      lastError_ = "the scratch copy of " + table + " on " + location_ + " is not found before the table itself";
      return false;
    }
  }
  // A statement prepared before keeps the tables it found then.
  if (!RunPlain("DEALLOCATE ALL; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")) return false;
  prepared_.clear();
  readAhead_.clear();
  scratch_ = true;
  return true;
}

bool PostgresDb::dbReconnect() {
  if (dbActive()) return true;
  if (scratch_) {
    broken_ = true;
    lastError_ = "lost the connection to the database server (" + location_ + ") and the scratch copy with it";
    return false;
  }
  // One attempt. Statements prepared on the old session are gone with it;
  // the rows already fetched on open cursors stay readable.
  ++roundTrips_;
  PQreset(conn_);
  prepared_.clear();
  readAhead_.clear();
  if (PQstatus(conn_) != CONNECTION_OK) {
    NoteFailure(nullptr);
    return false;
  }
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  broken_ = false;
  if (!SetUpSession()) {
    broken_ = true;
    return false;
  }
  // The run lock went with the old session: a run that held it must get it
  // back, or another run may have started writing meanwhile.
  if (lockHeld_) {
    lockHeld_ = false;
    if (LockPractice() != PracticeLock::Taken) {
      broken_ = true;
      return false;
    }
  }
  lastError_.clear();
  return true;
}

GenDB::PracticeLock PostgresDb::LockPractice() {
  if (lockHeld_) return PracticeLock::Taken;
  // The practice is the database, the schema its tables are found in (the
  // first of the search path that exists) and the table prefix.
  Result result = Run("SELECT pg_try_advisory_lock(" + std::to_string(kLockClass) +
                          ", hashtext(current_database() || '/' || COALESCE(current_schema(), '') || '/' || ?)), "
                          "current_schema()",
                      {dbTablePrefix()});
  if (!result || PQntuples(result.get()) != 1) {
    lastError_ = "cannot take the run lock of " + location_ + ": " + lastError_;
    return PracticeLock::Failed;
  }
  if (PQgetvalue(result.get(), 0, 0)[0] == 't') {
    lockHeld_ = true;
    return PracticeLock::Taken;
  }
  std::string practice = location_ + ", schema " + PQgetvalue(result.get(), 0, 1);
  if (!dbTablePrefix().empty()) practice += ", table prefix " + dbTablePrefix();
  lastError_ = "the practice " + practice + " is being written by another Tessel run";
  return PracticeLock::HeldElsewhere;
}

bool PostgresDb::dbEndRun() { return true; }

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
