// Statements on the server: bound values, prepared texts, each statement run
// under a savepoint inside a transaction, and the writes (dbExecute,
// dbInsertNew).
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstdlib>

#include "platform/db/postgres_sql_text.h"

namespace tessel {

namespace {

// Prepared statements kept per connection; texts beyond this run unprepared,
// so a caller that formats values into its SQL cannot fill the server.
constexpr size_t kMaxPrepared = 1000;
constexpr const char* kSavepoint = "SAVEPOINT tessel_stmt";
constexpr const char* kRelease = "RELEASE SAVEPOINT tessel_stmt";
constexpr const char* kUndo = "ROLLBACK TO SAVEPOINT tessel_stmt; RELEASE SAVEPOINT tessel_stmt";

}  // namespace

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
  if (!ExitPipeline()) return nullptr;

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

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
