// The deferred writes' pipeline: writes sent without waiting, their answers
// read with the next statement that needs one, and the new ids counted
// meanwhile.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstdlib>

namespace tessel {

namespace {

// Deferred writes sent before their answers are read: the answers wait in
// the socket meanwhile, and a server whose answers are not read stops
// reading too.
constexpr size_t kMostPendingWrites = 256;

}  // namespace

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
  if (!ExitPipeline() && deferredFailure_.empty()) deferredFailure_ = lastError_;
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

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
