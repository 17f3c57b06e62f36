// Reading ahead: queries sent together in one round trip (those of one group
// form as one statement), shared with a second session on a read-only
// connection, or sent behind the deferred writes; their rows kept until the
// queries are opened.
#include "platform/db/postgres_engine.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <algorithm>
#include <unordered_set>

#include "platform/db/postgres_sql_text.h"

namespace tessel {

namespace {

// Results read ahead and not yet opened are kept up to this number; a batch
// that would pass it drops them all first.
constexpr size_t kMaxReadAhead = 4096;
// Statements of a read-ahead from which a read-only connection shares them
// with a second session; fewer cost more to wake it than it saves.
constexpr size_t kFewestSplitAhead = 4;

}  // namespace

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
  if (!ExitPipeline()) return;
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
  if (!ExitPipeline()) {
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

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
