// Single-row latencies of the two engines behind GenDB: a record inserted
// with a new id inside a transaction (the merge's write), a row read by id
// (its lookup), each inside and outside a transaction. The PostgreSQL cases
// run when TESSEL_TEST_PG_CONNINFO names a server (scripts/pg-cluster start
// prints one); they work in a schema of their own, dropped afterwards. The
// counter "trips" is the server round trips per operation.
//
//   d=$(mktemp -d); scripts/pg-cluster start $d
//   TESSEL_TEST_PG_CONNINFO="$(cat $d/conninfo)" build/default/bench/bench_gen_db
//   scripts/pg-cluster stop $d
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/db/postgres_engine.h"
#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "schema/schema.h"

namespace tessel {
namespace {

// Times single-row inserts and reads by id, running the same benchmark bodies against SQLite and
// PostgreSQL. main registers each body with argument 0 for a local file or 1 for the server, and
// the body passes that choice to a BenchPractice, which builds an empty practice and removes it
// when the body returns. Setup and filling happen before the timed loop. A failed step ends the
// case through SkipWithError, with the practice's or the engine's error text.
constexpr int64_t kRows = 10000;
constexpr int kRowsPerCommit = 50;  // about one account's records

// One practice for one benchmark run, removed afterwards.
class BenchPractice {
 public:
  // A null db() is the sign of failure, and error() then holds the reason. The reset matters on
  // the server path, where db_ can already be open when creating the tables fails.
  explicit BenchPractice(bool server) {
    if (!(server ? MakeOnServer() : MakeFile())) db_.reset();
  }
  ~BenchPractice() {
    // The working connection goes before the cleanup: a body that stopped early may have left a
    // transaction open, and its locks would make DROP SCHEMA wait.
    db_.reset();
    // admin_ is set only on the server path and folder_ only on the file path, so each cleanup
    // skips itself for the other engine.
    if (admin_ && !admin_->dbExecute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE")) {
      std::fprintf(stderr, "cannot drop %s: %s\n", schema_.c_str(), admin_->LastError().c_str());
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  BenchPractice(const BenchPractice&) = delete;
  BenchPractice& operator=(const BenchPractice&) = delete;

  GenDB* db() const { return db_.get(); }
  const std::string& error() const { return error_; }

  // Server round trips so far (0 on SQLite).
  long Trips() const {
#ifdef TESSEL_HAVE_LIBPQ
    // Counts the trips of db_ alone; the admin_ connection's setup statements stay out of the
    // figure.
    if (auto* server = dynamic_cast<PostgresDb*>(db_.get())) return server->RoundTrips();
#endif
    return 0;
  }

 private:
  bool MakeFile() {
    // The process id keeps parallel runs apart, but within one process the path is the same each
    // time, so two file practices must not be alive together: the second would delete the first
    // one's folder.
    folder_ = std::filesystem::temp_directory_path() / ("tessel-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string file = (folder_ / "p.db").string();
    {
      auto made = SqliteDb::Create(file, "", &error_);
      if (!made || !CreatePracticeSchema(*made, &error_)) return false;
    }
    db_ = SqliteDb::Open(file, "", false, &error_);
    return db_ != nullptr;
  }

  bool MakeOnServer() {
#ifdef TESSEL_HAVE_LIBPQ
    const char* connInfo = std::getenv("TESSEL_TEST_PG_CONNINFO");
    if (!connInfo || !*connInfo) {
      error_ = "TESSEL_TEST_PG_CONNINFO is not set";
      return false;
    }
    schema_ = "bench_" + std::to_string(::getpid());
    // This connection has no search_path of its own, since the schema does not exist yet; it is
    // kept to drop the schema at the end.
    admin_ = PostgresDb::Open(connInfo, "", false, &error_);
    if (!admin_) return false;
    // CREATE SCHEMA fails on an existing name, so a leftover from an earlier process with the same
    // id is dropped first.
    if (!admin_->dbExecute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE") ||
        !admin_->dbExecute("CREATE SCHEMA " + schema_)) {
      error_ = admin_->LastError();
      return false;
    }
    // Appending a keyword works only if the variable holds the keyword=value form, not a URI.
    // Process 4321 gets "options=-csearch_path=bench_4321", so unqualified table names resolve to
    // the bench schema.
    db_ = PostgresDb::Open(std::string(connInfo) + " options=-csearch_path=" + schema_, "", false, &error_);
    return db_ && CreatePracticeSchema(*db_, &error_);
#else
    error_ = "this build has no PostgreSQL engine";
    return false;
#endif
  }

  std::filesystem::path folder_;
  std::string schema_;
  std::unique_ptr<GenDB> admin_;
  std::unique_ptr<GenDB> db_;
  std::string error_;
};

Record SampleAccount(int64_t n) {
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, "Lastname" + std::to_string(n));
  account.Set(col::ACC_FNAME, "First");
  account.Set(col::ACC_CITY, "Springfield");
  account.Set(col::ACC_PHONE, "555-0100");
  account.Set(col::ACC_OPEN_DATE, int64_t{20240101});
  return account;
}

// Leaves the transaction open on failure; the caller then gives up the whole practice.
bool Fill(GenDB& db) {
  if (!db.Begin()) return false;
  for (int64_t n = 1; n <= kRows; ++n) {
    Record account = SampleAccount(n);
    if (!InsertRecordNew(db, account)) return false;
  }
  return db.Commit();
}

void BM_InsertInTransaction(benchmark::State& state) {
  BenchPractice practice(state.range(0) == 1);
  if (!practice.db()) return state.SkipWithError(practice.error().c_str());
  GenDB& db = *practice.db();
  int64_t n = 0;
  // Read before Begin, so the trips of every Begin and Commit are spread over the inserts too.
  const long trips = practice.Trips();
  if (!db.Begin()) return state.SkipWithError(db.LastError().c_str());
  for (auto _ : state) {
    Record account = SampleAccount(++n);
    if (!InsertRecordNew(db, account)) return state.SkipWithError(db.LastError().c_str());
    // With 50 rows per commit, rows 50, 100, 150 and so on end one transaction and start the next
    // inside the timed loop. One is therefore always open for the Commit after the loop, even if
    // it is empty.
    if (n % kRowsPerCommit == 0 && (!db.Commit() || !db.Begin())) {
      return state.SkipWithError(db.LastError().c_str());
    }
  }
  if (!db.Commit()) return state.SkipWithError(db.LastError().c_str());
  state.counters["trips"] = benchmark::Counter(static_cast<double>(practice.Trips() - trips),
                                               benchmark::Counter::kAvgIterations);
}

void SelectById(benchmark::State& state, bool inTransaction) {
  BenchPractice practice(state.range(0) == 1);
  if (!practice.db()) return state.SkipWithError(practice.error().c_str());
  GenDB& db = *practice.db();
  if (!Fill(db)) return state.SkipWithError(db.LastError().c_str());
  if (inTransaction && !db.Begin()) return state.SkipWithError(db.LastError().c_str());
  const std::string sql = SelectSql(db, Kind::Account) + " WHERE ACC_ID = ?";
  constexpr int kCursor = 5;
  int64_t id = 0;
  // Read after Fill and Begin, so only the lookups count.
  const long trips = practice.Trips();
  Record account(Kind::Account);
  for (auto _ : state) {
    // Cycles through ids 1 to 10000: 0 gives 1, 9999 gives 10000, and 10000 gives 1 again. This
    // relies on Fill's rows having exactly those ids; a missing row ends the case as an error.
    id = id % kRows + 1;
    if (!db.dbOpenQuery(sql, kCursor, {id}) || db.dbFetch(Fetch::First, kCursor) != 0) {
      return state.SkipWithError(db.LastError().c_str());
    }
    ReadRecord(db, kCursor, account);
    db.dbCloseQuery(kCursor);
    benchmark::DoNotOptimize(account);
  }
  state.counters["trips"] = benchmark::Counter(static_cast<double>(practice.Trips() - trips),
                                               benchmark::Counter::kAvgIterations);
  if (inTransaction) db.Rollback();
}

void BM_SelectById(benchmark::State& state) { SelectById(state, false); }
void BM_SelectByIdInTransaction(benchmark::State& state) { SelectById(state, true); }

// The bare round trip to the server: an empty statement.
void BM_RoundTrip(benchmark::State& state) {
  BenchPractice practice(true);
  if (!practice.db()) return state.SkipWithError(practice.error().c_str());
  for (auto _ : state) {
    if (!practice.db()->dbActive()) return state.SkipWithError(practice.db()->LastError().c_str());
  }
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) {
  using namespace tessel;
  using Bench = void (*)(benchmark::State&);
  const std::pair<const char*, Bench> benches[] = {
      {"InsertInTransaction", BM_InsertInTransaction},
      {"SelectById", BM_SelectById},
      {"SelectByIdInTransaction", BM_SelectByIdInTransaction},
  };
  const char* connInfo = std::getenv("TESSEL_TEST_PG_CONNINFO");
  // Without a server the PostgreSQL cases are not registered at all, instead of showing up as
  // skipped.
  const bool server = connInfo && *connInfo;
  for (const auto& [name, bench] : benches) {
    benchmark::RegisterBenchmark((std::string(name) + "/sqlite").c_str(), bench)->Arg(0)->Unit(benchmark::kMicrosecond);
    if (server) {
      benchmark::RegisterBenchmark((std::string(name) + "/postgresql").c_str(), bench)
          ->Arg(1)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  if (server) benchmark::RegisterBenchmark("RoundTrip/postgresql", BM_RoundTrip)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
