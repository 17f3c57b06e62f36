// The server session: connecting and its settings, waiting for and reading
// the server's answers, commands without values, failures noted, and a lost
// session reconnected; the practice's run lock lives with the session.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstring>

#include "platform/db/postgres_conn_info.h"
#include "platform/db/postgres_conn_options.h"

namespace tessel {

namespace {

std::string Trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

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

void PostgresDb::ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

PostgresDb::PostgresDb(pg_conn* conn, std::string location, std::string prefix, bool readOnly)
    : GenDB(std::move(prefix)), conn_(conn), location_(std::move(location)), readOnly_(readOnly) {}

PostgresDb::~PostgresDb() {
  // Closing the connection rolls back a transaction left open.
  PQfinish(conn_);
}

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
  // libpq sleeps in the kernel until the answer comes: a client that polled
  // instead would take the processor from a server on the same machine.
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

bool PostgresDb::ExitPipeline() {
  if (PQexitPipelineMode(conn_) || PQstatus(conn_) != CONNECTION_OK) return true;
  // Results left unread: the session is out of step with this engine.
  broken_ = true;
  lastError_ = "the database connection is out of step (" + location_ + "): " + Trimmed(PQerrorMessage(conn_));
  return false;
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
