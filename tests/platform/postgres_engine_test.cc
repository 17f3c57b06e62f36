// The PostgreSQL engine behind GenDB: SQL text sent to the server, secrets in
// connection strings, and, on the test server, savepoints, read-only
// connections, prepared statements and lost connections. The behaviour every
// engine shares is checked on SQLite and on the server side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/db/postgres_conn_info.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/postgres_sql_text.h"
#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"
#include "schema/schema.h"
#include "tests/support/practice_fixture.h"

#ifdef TESSEL_HAVE_LIBPQ

namespace tessel {
namespace {

using test::CountRows;
using test::TempDir;

TEST(PostgresSqlTextTest, MarksBecomeNumberedOutsideQuotesAndLikeGetsNoEscape) {
  struct Case {
    const char* sql;
    const char* sent;
    int params;
  } cases[] = {
      {"SELECT A FROM T WHERE B = ? AND C = ?", "SELECT A FROM T WHERE B = $1 AND C = $2", 2},
      {"SELECT 1 WHERE X = '?' AND Y = ?", "SELECT 1 WHERE X = '?' AND Y = $1", 1},
      {"SELECT 1 WHERE X = 'it''s ?' AND Y=?", "SELECT 1 WHERE X = 'it''s ?' AND Y=$1", 1},
      {"SELECT \"odd?name\" FROM T WHERE A = ?", "SELECT \"odd?name\" FROM T WHERE A = $1", 1},
      {"SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2", 2},
      {"SELECT 1 /* ? */ WHERE A = ?", "SELECT 1 /* ? */ WHERE A = $1", 1},
      {"INSERT INTO T (A,B) VALUES (?,?)", "INSERT INTO T (A,B) VALUES ($1,$2)", 2},
      // SQLite's LIKE has no escape character; the server's has '\' unless told.
      {"SELECT 1 FROM T WHERE A LIKE ? AND B = ?", "SELECT 1 FROM T WHERE A LIKE $1 ESCAPE '' AND B = $2", 2},
      {"SELECT 1 FROM T WHERE UPPER(A) LIKE ? || '%' ORDER BY 1",
       "SELECT 1 FROM T WHERE UPPER(A) LIKE $1 || '%' ESCAPE '' ORDER BY 1", 1},
      {"SELECT 1 FROM T WHERE A LIKE 'x%'", "SELECT 1 FROM T WHERE A LIKE 'x%' ESCAPE ''", 0},
      {"SELECT 1 FROM T WHERE A like 'x%'  -- c\n", "SELECT 1 FROM T WHERE A like 'x%' ESCAPE ''  -- c\n", 0},
      {"SELECT 1 FROM T WHERE A LIKE ? ESCAPE '!'", "SELECT 1 FROM T WHERE A LIKE $1 ESCAPE '!'", 1},
      {"SELECT 1 FROM T WHERE (A LIKE ?) OR B NOT LIKE ?",
       "SELECT 1 FROM T WHERE (A LIKE $1 ESCAPE '') OR B NOT LIKE $2 ESCAPE ''", 2},
      {"SELECT 1 FROM T WHERE A IN (SELECT B FROM U WHERE C LIKE ?) AND D = 'LIKE'",
       "SELECT 1 FROM T WHERE A IN (SELECT B FROM U WHERE C LIKE $1 ESCAPE '') AND D = 'LIKE'", 1},
      {"SELECT UNLIKELY FROM T WHERE ALIKE = ?", "SELECT UNLIKELY FROM T WHERE ALIKE = $1", 1},
  };
  for (const Case& c : cases) {
    int params = -1;
    EXPECT_EQ(PostgresSqlText(c.sql, &params), c.sent);
    EXPECT_EQ(params, c.params) << c.sql;
  }
}

TEST(PostgresConnInfoTest, PasswordsAreFoundInEveryFormAndNeverShown) {
  struct Case {
    const char* connInfo;
    bool password;
  } cases[] = {
      {"host=/run/pg dbname=into", false},
      {"host=/run/pg dbname=into password=s3cret", true},
      {"host=/run/pg password = 's3cret x' dbname=into", true},
      {"postgresql://anna:s3cret@db.example/into", true},
      {"postgres://db.example/into?password=s3cret", true},
      {"postgresql://anna@db.example:5433/into?sslmode=require", false},
      {"passfile=/home/anna/.pgpass dbname=password", false},
      {"host=/run/pg\tpassword=s3cret", true},
      {"postgresql://db.example/into?pass%77ord=s3cret", true},
      {"postgresql://anna:s3cret@[::1]:5433/into", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnInfoHasPassword(c.connInfo), c.password) << c.connInfo;
    EXPECT_EQ(ConnInfoLocation(c.connInfo).find("s3cret"), std::string::npos);
  }
  EXPECT_EQ(ConnInfoLocation("host=/run/pg port=5433 dbname=into user=anna sslmode=require"),
            "postgresql:dbname=into host=/run/pg port=5433 user=anna");
  EXPECT_EQ(ConnInfoLocation("postgresql://anna@db.example:5433/into?sslmode=require"),
            "postgresql:dbname=into host=db.example port=5433 user=anna");
}

TEST(PostgresConnInfoTest, SameDatabaseComparesWhatTheStringsReachNotTheirText) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"host=/run/pg dbname=into", "dbname=into   host='/run/pg'", true},
      {"postgresql://db.example:5433/into", "host=db.example port=5433 dbname=into", true},
      {"host=/run/pg dbname=into user=anna sslmode=require connect_timeout=5", "host=/run/pg dbname=into user=ben",
       true},
      {"host=/run/pg dbname=into options=-csearch_path=a", "options='-csearch_path=a' host=/run/pg dbname=into", true},
      {"host=/run/pg dbname=into", "host=/run/pg dbname=from", false},
      {"host=/run/pg dbname=into options=-csearch_path=a", "host=/run/pg dbname=into options=-csearch_path=b", false},
      {"host=/run/pg dbname=into", "host=/run/pg2 dbname=into", false},
      {"host=db port=5433 dbname=into", "host=db port=5434 dbname=into", false},
      {"host=/run/pg dbname='into", "host=/run/pg dbname='into", false},  // cannot be parsed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnInfoSameDatabase(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(ConnInfoSameDatabase(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
  // A keyword left out is libpq's default.
  if (std::getenv("PGPORT") == nullptr) {
    EXPECT_TRUE(ConnInfoSameDatabase("host=db dbname=into", "host=db port=5432 dbname=into"));
  }
  if (std::getenv("PGDATABASE") == nullptr) {
    EXPECT_TRUE(ConnInfoSameDatabase("host=db user=anna", "host=db user=anna dbname=anna"));
    EXPECT_FALSE(ConnInfoSameDatabase("host=db user=anna", "host=db user=ben"));
  }
}

TEST(PostgresConnInfoTest, APasswordInTheSettingsOrTheConnectionIsRefusedWithoutShowingIt) {
  TempDir dir;
  for (const char* connInfo : {"host=/run/pg password=s3cret dbname=into", "postgresql://anna:s3cret@h/into",
                               "postgresql://h/into?password=s3cret", "host=/run/pg\tpassword=s3cret",
                               "postgresql://h/into?pass%77ord=s3cret"}) {
    SCOPED_TRACE(connInfo);
    ASSERT_TRUE(test::WriteTextFile(dir.File("clinora.ini"),
                                    std::string("[DATABASE]\nEngine=postgresql\nConnInfo=") + connInfo + "\n"));
    SettingsFile settings;
    std::string error;
    ASSERT_TRUE(settings.Load(dir.File("clinora.ini"), &error)) << error;
    PracticeDbConfig config;
    EXPECT_FALSE(ReadPracticeDbConfig(settings, dir.File("clinora.ini"), &config, &error));
    EXPECT_NE(error.find("~/.pgpass"), std::string::npos) << error;
    EXPECT_NE(error.find("PGPASSFILE"), std::string::npos);
    EXPECT_EQ(error.find("s3cret"), std::string::npos);

    // The engine refuses it too, before any connection is tried.
    error.clear();
    EXPECT_EQ(PostgresDb::Open(connInfo, "", false, &error), nullptr);
    EXPECT_NE(error.find("~/.pgpass"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
  }
  // A connection string hidden in dbname would bring its own password along.
  std::string error;
  EXPECT_EQ(PostgresDb::Open("host=/run/pg dbname='postgresql://anna:s3cret@h/into'", "", false, &error), nullptr);
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  // Unreadable strings are refused without echoing them.
  EXPECT_EQ(PostgresDb::Open("host=/run/pg s3cret", "", false, &error), nullptr);
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

TEST(PostgresConnInfoTest, AServerThatCannotBeReachedGivesAMessageNamingTheDatabase) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(PostgresDb::Open("host=" + dir.path().string() + " port=1 dbname=nowhere", "", false, &error), nullptr);
  EXPECT_NE(error.find("postgresql:dbname=nowhere"), std::string::npos) << error;
}

// ------------------------------------------------------------ on a server

// One practice per engine that this run can reach: SQLite always, the test
// server when there is one.
struct EnginePractice {
  std::string engine;
  std::unique_ptr<GenDB> db;
};

std::vector<EnginePractice> PracticesOnEveryEngine(const TempDir& dir) {
  std::vector<EnginePractice> practices;
  std::string error;
  {
    auto made = SqliteDb::Create(dir.File("own.db"), "", &error);
    if (!made || !CreatePracticeSchema(*made, &error)) ADD_FAILURE() << error;
  }
  auto sqlite = SqliteDb::Open(dir.File("own.db"), "", false, &error);
  if (!sqlite) ADD_FAILURE() << error;
  practices.push_back({"sqlite", std::move(sqlite)});
  if (test::PracticesOnPostgres()) practices.push_back({"postgresql", test::MakePractice(dir, "server")});
  return practices;
}

// A practice on the test server, as the server engine.
std::unique_ptr<PostgresDb> ServerPractice(const TempDir& dir) {
  std::unique_ptr<GenDB> made = test::MakePractice(dir, "p");
  if (!dynamic_cast<PostgresDb*>(made.get())) return nullptr;
  return std::unique_ptr<PostgresDb>(static_cast<PostgresDb*>(made.release()));
}

#define SKIP_WITHOUT_SERVER()                                                            \
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "TESSEL_TEST_PG_CONNINFO is not set"

TEST(EngineParityTest, AFailedStatementInsideATransactionIsUndoneAloneAndTheRestCommits) {
  TempDir dir;
  for (EnginePractice& practice : PracticesOnEveryEngine(dir)) {
    SCOPED_TRACE(practice.engine);
    GenDB& db = *practice.db;
    const std::string insert = db.Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME) VALUES (?, ?)");
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(db.dbExecute(insert, {int64_t{1}, std::string("Ames")}));
    EXPECT_FALSE(db.dbExecute(insert, {int64_t{1}, std::string("Twice")}));  // the id is taken
    EXPECT_FALSE(db.dbOpenQuery("SELECT nope FROM " + db.dbTablePrefix() + "ACCOUNT", 3));
    EXPECT_FALSE(db.dbExecute(insert, {int64_t{2}}));  // a value missing
    // A text whose first run fails is there for its next one.
    const std::string named = db.Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME) VALUES (?, 'Named')");
    EXPECT_FALSE(db.dbExecute(named, {int64_t{1}}));
    ASSERT_TRUE(db.dbExecute(named, {int64_t{9}})) << db.LastError();
    ASSERT_TRUE(db.dbExecute(db.Prefixed("DELETE FROM %sACCOUNT WHERE ACC_ID = 9")));
    EXPECT_TRUE(db.InTransaction());
    Record account(Kind::Account);
    account.Set(col::ACC_LNAME, "Zed");
    ASSERT_TRUE(InsertRecordNew(db, account)) << db.LastError();
    EXPECT_EQ(account.Id(), 2);
    ASSERT_TRUE(db.Commit()) << db.LastError();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(db.Broken());
    EXPECT_EQ(CountRows(db, "ACCOUNT"), 2);
    EXPECT_EQ(CountRows(db, "ACCOUNT", "ACC_LNAME = 'Twice'"), 0);

    // Ids come from the largest one inside the transaction, and a rolled
    // back id is given again.
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertRecordNew(db, account));
    EXPECT_EQ(account.Id(), 3);
    ASSERT_TRUE(InsertRecordNew(db, account));
    EXPECT_EQ(account.Id(), 4);
    ASSERT_TRUE(db.Rollback());
    ASSERT_TRUE(InsertRecordNew(db, account));
    EXPECT_EQ(account.Id(), 3);

    // Transactions do not nest, and a commit needs one.
    ASSERT_TRUE(db.Begin());
    EXPECT_FALSE(db.Begin());
    ASSERT_TRUE(db.Commit());
    EXPECT_FALSE(db.Commit());
    EXPECT_TRUE(db.Rollback());
  }
}

TEST(EngineParityTest, FirstRunsTheQueryAgainAndAnEndedCursorStaysAtItsEnd) {
  TempDir dir;
  for (EnginePractice& practice : PracticesOnEveryEngine(dir)) {
    SCOPED_TRACE(practice.engine);
    GenDB& db = *practice.db;
    const std::string insert = db.Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME, ACC_POSTAL) VALUES (?, ?, ?)");
    ASSERT_TRUE(db.dbExecute(insert, {int64_t{1}, std::string("Ames"), std::string(" 42x")}));
    const std::string sql = db.Prefixed("SELECT ACC_ID, ACC_POSTAL, ACC_ID = 1 FROM %sACCOUNT ORDER BY ACC_ID");
    ASSERT_TRUE(db.dbOpenQuery(sql, 4));
    ASSERT_EQ(db.dbFetch(Fetch::First, 4), 0);
    EXPECT_EQ(db.dbGetLong(2, 4), 42);  // text read as atol reads it
    EXPECT_EQ(db.dbGetString(3, 8, 4), "1");  // a truth value reads as 1 or 0
    EXPECT_EQ(db.dbGetLong(3, 4), 1);
    std::string field;
    EXPECT_FALSE(db.dbGetField(4, field, 4));  // no such column
    EXPECT_NE(db.dbFetch(Fetch::Next, 4), 0);
    ASSERT_TRUE(db.dbExecute(insert, {int64_t{2}, std::string("Zed"), std::string("")}));
    EXPECT_NE(db.dbFetch(Fetch::Next, 4), 0);
    ASSERT_EQ(db.dbFetch(Fetch::First, 4), 0);
    ASSERT_EQ(db.dbFetch(Fetch::Next, 4), 0);
    EXPECT_EQ(db.dbGetString(1, 8, 4), "2");
    long count = 0;
    ASSERT_TRUE(db.dbRowCount(&count, 4));
    EXPECT_EQ(count, 2);
    db.dbCloseQuery(4);
    EXPECT_NE(db.dbFetch(Fetch::First, 4), 0);
    EXPECT_FALSE(db.dbRowCount(&count, 4));
  }
}

TEST(PostgresEngineTest, AReadOnlyConnectionRefusesEveryWrite) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  { auto made = test::MakePractice(dir, "from", "ro_"); }
  std::string error;
  auto db = test::OpenPractice(dir, "from", "ro_", true, &error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_TRUE(db->ReadOnly());
  EXPECT_EQ(db->Engine(), "postgresql");
  // Its lookups are planned once for every value.
  ASSERT_TRUE(db->dbOpenQuery("SHOW plan_cache_mode", 1));
  ASSERT_EQ(db->dbFetch(Fetch::First, 1), 0);
  EXPECT_EQ(db->dbGetString(1, 40, 1), "force_generic_plan");
  db->dbCloseQuery(1);
  Record account(Kind::Account);
  EXPECT_FALSE(InsertRecordNew(*db, account));
  EXPECT_FALSE(db->Begin());
  EXPECT_FALSE(db->dbExecute(db->Prefixed("INSERT INTO %sACCOUNT (ACC_ID) VALUES (1)")));
  EXPECT_FALSE(db->dbExecute(db->Prefixed("UPDATE %sACCOUNT SET ACC_SKIP = 1")));
  EXPECT_FALSE(db->dbExecute(db->Prefixed("DROP TABLE %sACCOUNT")));
  EXPECT_NE(db->LastError().find("read-only"), std::string::npos) << db->LastError();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 0);
  // A write that reached the server was refused for the connection's sake,
  // not a record's.
  EXPECT_TRUE(db->Broken());
}

TEST(PostgresEngineTest, EachTextIsPreparedOnceAndCostsOneRoundTripAfterwards) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::unique_ptr<PostgresDb> db = ServerPractice(dir);
  ASSERT_NE(db, nullptr);
  const std::string sql = db->Prefixed("SELECT ACC_ID FROM %sACCOUNT WHERE ACC_ID = ? AND ACC_LNAME = '?'");
  for (int64_t id = 1; id <= 3; ++id) {
    ASSERT_TRUE(db->dbOpenQuery(sql, 1, {id}));
    EXPECT_NE(db->dbFetch(Fetch::First, 1), 0);
  }
  const long before = db->RoundTrips();
  ASSERT_TRUE(db->dbOpenQuery(sql, 1, {int64_t{4}}));
  EXPECT_EQ(db->RoundTrips() - before, 1);
  ASSERT_TRUE(db->dbOpenQuery("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE ?", 2,
                              {std::string("%ACC_LNAME = '?'%")}));
  ASSERT_EQ(db->dbFetch(Fetch::First, 2), 0);
  EXPECT_EQ(db->dbGetLong(1, 2), 1);

  // Inside a transaction the savepoint travels with the statement.
  ASSERT_TRUE(db->Begin());
  const long inside = db->RoundTrips();
  ASSERT_TRUE(db->dbOpenQuery(sql, 1, {int64_t{5}}));
  EXPECT_EQ(db->RoundTrips() - inside, 1);
  ASSERT_TRUE(db->Commit());
}

TEST(PostgresEngineTest, QueriesReadAheadComeInOneRoundTripOnceAndAWriteDropsThem) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::unique_ptr<PostgresDb> db = ServerPractice(dir);
  ASSERT_NE(db, nullptr);
  for (const char* name : {"Ash", "Birch", "Cedar"}) {
    Record account(Kind::Account);
    account.Set(col::ACC_LNAME, name);
    ASSERT_TRUE(InsertRecordNew(*db, account));
  }
  const std::string sql = db->Prefixed("SELECT ACC_LNAME FROM %sACCOUNT WHERE ACC_ID = ?");
  auto name = [&](const SqlValue& id) {
    if (!db->dbOpenQuery(sql, 1, {id})) return std::string("failed: ") + db->LastError();
    return db->dbFetch(Fetch::First, 1) == 0 ? db->dbGetString(1, 20, 1) : std::string("none");
  };
  // Four queries, one of them failing on its value, in one round trip.
  long before = db->RoundTrips();
  db->dbReadAhead({{sql, {int64_t{1}}}, {sql, {std::string("x")}}, {sql, {int64_t{2}}}, {sql, {int64_t{9}}}});
  EXPECT_EQ(db->RoundTrips() - before, 1);
  before = db->RoundTrips();
  EXPECT_EQ(name(int64_t{1}), "Ash");
  EXPECT_EQ(name(int64_t{9}), "none");
  EXPECT_EQ(db->RoundTrips() - before, 0);
  // Opened once: read again, fresh. The failing one fails when opened.
  EXPECT_EQ(name(int64_t{1}), "Ash");
  EXPECT_EQ(name(std::string("x")).rfind("failed: invalid input syntax", 0), 0u);
  EXPECT_EQ(db->RoundTrips() - before, 2);
  // A write drops what was read ahead: the query sees it.
  ASSERT_TRUE(db->dbExecute(db->Prefixed("UPDATE %sACCOUNT SET ACC_LNAME = 'Beech' WHERE ACC_ID = 2")));
  EXPECT_EQ(name(int64_t{2}), "Beech");
  // Inside a transaction nothing is read ahead.
  ASSERT_TRUE(db->Begin());
  EXPECT_FALSE(db->ReadsAhead());
  before = db->RoundTrips();
  db->dbReadAhead({{sql, {int64_t{3}}}});
  EXPECT_EQ(db->RoundTrips() - before, 0);
  EXPECT_EQ(name(int64_t{3}), "Cedar");
  ASSERT_TRUE(db->Commit());
}

TEST(PostgresEngineTest, QueriesOfOneGroupFormAreReadAsOneStatementAndHandedOutByKey) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::unique_ptr<PostgresDb> db = ServerPractice(dir);
  ASSERT_NE(db, nullptr);
  // Account 1: Ash, a deleted one, Elm; account 2: none; account 3: Oak.
  for (const auto& [accountId, name, deleted] : std::vector<std::tuple<int64_t, const char*, int64_t>>{
           {3, "Oak", 0}, {1, "Ash", 0}, {1, "Gone", 20240101}, {1, "Elm", 0}}) {
    Record patient(Kind::Patient);
    patient.Set(col::PAT_ACCID, accountId);
    patient.Set(col::PAT_LNAME, name);
    patient.Set(col::PAT_DELETE_DATE, deleted);
    ASSERT_TRUE(InsertRecordNew(*db, patient));
  }
  const std::string columns = db->Prefixed("SELECT PAT_ID, PAT_ACCID, PAT_LNAME FROM %sPATIENT WHERE ");
  const std::string sql = columns + "PAT_ACCID = ? AND PAT_DELETE_DATE = 0 ORDER BY PAT_ID";
  auto form = std::make_shared<SqlGroupForm>();
  form->before = columns + "PAT_ACCID";
  form->groupedAfter = " AND PAT_DELETE_DATE = 0 ORDER BY PAT_ACCID, PAT_ID";
  form->keyColumn = 2;
  auto names = [&](int64_t accountId) {
    if (!db->dbOpenQuery(sql, 1, {accountId})) return std::string("failed: ") + db->LastError();
    std::string all;
    for (int rc = db->dbFetch(Fetch::First, 1); rc == 0; rc = db->dbFetch(Fetch::Next, 1)) {
      all += db->dbGetString(3, 20, 1) + ";";
    }
    return all;
  };
  const std::vector<SqlQuery> queries{{sql, {int64_t{1}}, form}, {sql, {int64_t{2}}, form}, {sql, {int64_t{3}}, form}};
  struct Case {
    const char* what;
    int keyColumn;
    std::string before;
    long statementsAhead;  // sent by the read-ahead
    long tripsAfter;       // when the three queries are opened
  };
  const std::vector<Case> cases{
      // Each account's rows as its own query gives them, from one statement.
      {"the form", 2, columns + "PAT_ACCID", 1, 0},
      // A column that does not show the keys hands nothing out: each query
      // runs when it is opened.
      {"a column without the keys", 1, columns + "PAT_ACCID", 1, 3},
      // A form that does not begin as its queries do is not used: they are
      // read ahead each on its own.
      {"another beginning", 2, columns + "PAT_ID", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->keyColumn = c.keyColumn;
    form->before = c.before;
    long trips = db->RoundTrips();
    const long statements = db->StatementCount();
    db->dbReadAhead(queries);
    EXPECT_EQ(db->RoundTrips() - trips, 1);
    EXPECT_EQ(db->StatementCount() - statements, c.statementsAhead);
    trips = db->RoundTrips();
    EXPECT_EQ(names(3), "Oak;");
    EXPECT_EQ(names(2), "");
    EXPECT_EQ(names(1), "Ash;Elm;");
    EXPECT_EQ(db->RoundTrips() - trips, c.tripsAfter);
  }
}

TEST(PostgresEngineTest, AReadOnlyConnectionSharesALargeReadAheadWithASecondSession) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  {
    std::unique_ptr<GenDB> made = test::MakePractice(dir, "from", "split_");
    ASSERT_NE(made, nullptr);
    for (const char* name : {"Ash", "Birch", "Cedar", "Dogwood", "Elm"}) {
      Record account(Kind::Account);
      account.Set(col::ACC_LNAME, name);
      ASSERT_TRUE(InsertRecordNew(*made, account));
    }
  }
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read-write");
    std::string error;
    std::unique_ptr<GenDB> db = test::OpenPractice(dir, "from", "split_", readOnly, &error);
    ASSERT_NE(db, nullptr) << error;
    // A text of each connection's own, which a session of the connection
    // before (still ending) cannot show.
    const std::string where = readOnly ? "ACC_ID = " : "ACC_ID + 0 = ";
    const std::string sql = db->Prefixed("SELECT ACC_LNAME FROM %sACCOUNT WHERE ") + where + "?";
    auto name = [&](const SqlValue& id) {
      if (!db->dbOpenQuery(sql, 1, {id})) return std::string("failed: ") + db->LastError();
      return db->dbFetch(Fetch::First, 1) == 0 ? db->dbGetString(1, 20, 1) : std::string("none");
    };
    // Dealt out in turn: one failing query for each session.
    std::vector<SqlQuery> queries{{sql, {int64_t{1}}}, {sql, {std::string("x")}}, {sql, {int64_t{2}}},
                                  {sql, {int64_t{5}}}, {sql, {std::string("y")}}, {sql, {int64_t{6}}}};
    const long statements = db->StatementCount();
    long trips = db->RoundTripCount();
    db->dbReadAhead(queries);
    EXPECT_EQ(db->RoundTripCount() - trips, 1);  // the two sessions are waited for together
    EXPECT_EQ(db->StatementCount() - statements, 6);
    // Every answer, whichever session read it, is there when opened.
    trips = db->RoundTripCount();
    EXPECT_EQ(name(int64_t{1}), "Ash");
    EXPECT_EQ(name(int64_t{2}), "Birch");
    EXPECT_EQ(name(int64_t{5}), "Elm");
    EXPECT_EQ(name(int64_t{6}), "none");
    EXPECT_EQ(db->RoundTripCount() - trips, 0);
    EXPECT_EQ(name(std::string("x")).rfind("failed: invalid input syntax", 0), 0u);
    EXPECT_EQ(name(std::string("y")).rfind("failed: invalid input syntax", 0), 0u);
    // Only the read-only connection has another session that read them.
    ASSERT_TRUE(db->dbOpenQuery(
        "SELECT COUNT(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND datname = current_database() "
        "AND query LIKE ?",
        2, {"%split_ACCOUNT WHERE " + where + "$1"}));
    ASSERT_EQ(db->dbFetch(Fetch::First, 2), 0);
    EXPECT_EQ(db->dbGetLong(1, 2), readOnly ? 1 : 0);
    db->dbCloseQuery(2);
  }
}

TEST(PostgresEngineTest, DeferredWritesCostNoRoundTripAndAFailureHoldsUntilTheSavepointIsUndone) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::unique_ptr<PostgresDb> db = ServerPractice(dir);
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->CanDeferWrites());
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, "First");
  ASSERT_TRUE(InsertRecordNew(*db, account));
  const std::string rename = db->Prefixed("UPDATE %sACCOUNT SET ACC_LNAME = ? WHERE ACC_ID = ?");
  const std::string insert = db->Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME) VALUES (?, ?)");

  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(db->BeginSavepoint());
  db->DeferWrites(true);
  // Ids go on from the largest, read once; the writes are not waited for.
  long before = db->RoundTrips();
  std::vector<int64_t> ids;
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(InsertRecordNew(*db, account)) << db->LastError();
    ids.push_back(account.Id());
  }
  ASSERT_TRUE(db->dbExecute(rename, {std::string("Renamed"), int64_t{2}}));
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids.back(), 601);
  EXPECT_LE(db->RoundTrips() - before, 4);  // the largest id, and a wait after every few hundred writes
  // A read sees every write before it, in the same round trip.
  before = db->RoundTrips();
  EXPECT_EQ(CountRows(*db, "ACCOUNT", "ACC_LNAME = 'Renamed'"), 1);
  EXPECT_EQ(db->RoundTrips() - before, 1);
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 601);
  ASSERT_TRUE(db->ReleaseSavepoint());

  // A write that fails is told by FlushWrites; what follows it fails too,
  // also a text first sent behind it, until the savepoint is undone.
  ASSERT_TRUE(db->BeginSavepoint());
  ASSERT_TRUE(InsertRecordNew(*db, account));
  EXPECT_EQ(account.Id(), 602);
  EXPECT_TRUE(db->dbExecute(insert, {int64_t{1}, std::string("Twice")}));  // the id is taken
  const std::string fresh = db->Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME) VALUES (?, 'Fresh')");
  EXPECT_TRUE(db->dbExecute(fresh, {int64_t{700}}));
  EXPECT_FALSE(db->FlushWrites());
  EXPECT_NE(db->LastError().find("duplicate key"), std::string::npos) << db->LastError();
  EXPECT_FALSE(db->Broken());
  before = db->RoundTrips();
  EXPECT_FALSE(db->dbExecute(rename, {std::string("Lost"), int64_t{3}}));
  EXPECT_FALSE(db->dbOpenQuery(db->Prefixed("SELECT ACC_ID FROM %sACCOUNT"), 1));
  EXPECT_FALSE(db->ReleaseSavepoint());  // not sent: the part only takes its undoing
  EXPECT_EQ(db->RoundTrips() - before, 0);
  EXPECT_NE(db->LastError().find("duplicate key"), std::string::npos) << db->LastError();
  EXPECT_TRUE(db->RollbackToSavepoint());
  // The ids undone are given again, and the text sent behind the failure runs.
  ASSERT_TRUE(InsertRecordNew(*db, account)) << db->LastError();
  EXPECT_EQ(account.Id(), 602);
  ASSERT_TRUE(db->dbExecute(fresh, {int64_t{700}})) << db->LastError();
  ASSERT_TRUE(db->FlushWrites()) << db->LastError();

  // Without deferring, a write is waited for again, and the ids counted for
  // deferred inserts go on after it.
  db->DeferWrites(false);
  EXPECT_FALSE(db->dbExecute(insert, {int64_t{1}, std::string("Twice")}));
  ASSERT_TRUE(InsertRecordNew(*db, account));
  EXPECT_EQ(account.Id(), 701);
  db->DeferWrites(true);
  ASSERT_TRUE(InsertRecordNew(*db, account));
  EXPECT_EQ(account.Id(), 702);
  db->DeferWrites(false);
  ASSERT_TRUE(db->Commit()) << db->LastError();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 605);
  EXPECT_EQ(CountRows(*db, "ACCOUNT", "ACC_LNAME = 'Twice'"), 0);

  // A deferred write that fails for the server's sake breaks the connection
  // as a waited-for one does.
  ASSERT_TRUE(db->Begin());
  db->DeferWrites(true);
  ASSERT_TRUE(db->dbExecute("SET LOCAL transaction_read_only = on"));
  EXPECT_TRUE(InsertRecordNew(*db, account));
  EXPECT_FALSE(db->FlushWrites());
  EXPECT_TRUE(db->Broken());
  db->DeferWrites(false);
  EXPECT_TRUE(db->Rollback());
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 605);
}

TEST(PostgresEngineTest, ReadsBeforeWritingComeWithTheDeferredWritesAndAFailedOneFailsThePart) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  std::unique_ptr<PostgresDb> db = ServerPractice(dir);
  ASSERT_NE(db, nullptr);
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, "Ash");
  ASSERT_TRUE(InsertRecordNew(*db, account));
  const std::string sql = db->Prefixed("SELECT ACC_LNAME FROM %sACCOUNT WHERE ACC_ID = ?");
  auto name = [&](const SqlValue& id) {
    if (!db->dbOpenQuery(sql, 1, {id})) return std::string("failed: ") + db->LastError();
    return db->dbFetch(Fetch::First, 1) == 0 ? db->dbGetString(1, 20, 1) : std::string("none");
  };

  // Not deferring: nothing is read ahead inside the transaction.
  ASSERT_TRUE(db->Begin());
  EXPECT_FALSE(db->ReadsBeforeWriting());
  long before = db->RoundTrips();
  db->dbReadBeforeWriting({{sql, {int64_t{1}}}});
  EXPECT_EQ(db->RoundTrips() - before, 0);

  // Deferring: the reads go behind the writes not yet answered, see them,
  // and come back with them in one round trip.
  ASSERT_TRUE(db->BeginSavepoint());
  db->DeferWrites(true);
  EXPECT_TRUE(db->ReadsBeforeWriting());
  account.Set(col::ACC_LNAME, "Birch");
  ASSERT_TRUE(InsertRecordNew(*db, account));
  ASSERT_EQ(account.Id(), 2);
  before = db->RoundTrips();
  db->dbReadBeforeWriting({{sql, {int64_t{1}}}, {sql, {int64_t{2}}}, {sql, {int64_t{3}}}});
  EXPECT_EQ(db->RoundTrips() - before, 1);
  EXPECT_EQ(name(int64_t{2}), "Birch");
  EXPECT_EQ(name(int64_t{1}), "Ash");
  EXPECT_EQ(name(int64_t{3}), "none");
  EXPECT_EQ(db->RoundTrips() - before, 1);
  EXPECT_TRUE(db->FlushWrites());
  ASSERT_TRUE(db->ReleaseSavepoint());

  // A read that fails there fails the part as a failed deferred write does:
  // FlushWrites says why, and after the undo the read fails on its own.
  ASSERT_TRUE(db->BeginSavepoint());
  account.Set(col::ACC_LNAME, "Cedar");
  ASSERT_TRUE(InsertRecordNew(*db, account));
  db->dbReadBeforeWriting({{sql, {int64_t{1}}}, {sql, {std::string("x")}}});
  EXPECT_FALSE(db->FlushWrites());
  EXPECT_NE(db->LastError().find("invalid input syntax"), std::string::npos) << db->LastError();
  EXPECT_FALSE(db->Broken());
  EXPECT_TRUE(db->RollbackToSavepoint());
  db->DeferWrites(false);
  EXPECT_EQ(name(std::string("x")).rfind("failed: invalid input syntax", 0), 0u);
  EXPECT_EQ(name(int64_t{1}), "Ash");
  ASSERT_TRUE(db->Commit()) << db->LastError();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 2);
}

TEST(PostgresEngineTest, ALostConnectionBreaksTheRunAndKeepsOnlyWhatWasCommitted) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  auto db = test::MakePractice(dir, "into");
  std::string error;
  auto admin = PostgresDb::Open(test::TestPostgresConnInfo(), "", false, &error);
  ASSERT_NE(admin, nullptr) << error;
  auto terminate = [&] {
    ASSERT_TRUE(db->dbOpenQuery("SELECT pg_backend_pid()", 1));
    ASSERT_EQ(db->dbFetch(Fetch::First, 1), 0);
    const int64_t pid = db->dbGetLong(1, 1);
    db->dbCloseQuery(1);
    ASSERT_TRUE(admin->dbOpenQuery("SELECT pg_terminate_backend(CAST(? AS INTEGER))", 1, {pid}));
    ASSERT_EQ(admin->dbFetch(Fetch::First, 1), 0);
    EXPECT_EQ(admin->dbGetLong(1, 1), 1);
  };

  Record account(Kind::Account);
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(InsertRecordNew(*db, account));
  ASSERT_TRUE(db->Commit());
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(InsertRecordNew(*db, account));
  terminate();
  EXPECT_FALSE(InsertRecordNew(*db, account));
  EXPECT_TRUE(db->Broken());
  EXPECT_NE(db->LastError().find("lost the connection"), std::string::npos) << db->LastError();
  EXPECT_FALSE(db->Commit());
  EXPECT_FALSE(db->InTransaction());
  EXPECT_FALSE(db->dbActive());

  // One reconnect attempt brings the connection back; only the committed
  // account is there.
  ASSERT_TRUE(db->dbReconnect()) << db->LastError();
  EXPECT_FALSE(db->Broken());
  EXPECT_TRUE(db->dbActive());
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 1);

  // Outside a transaction a lost connection is found on the next query.
  terminate();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), -1);
  EXPECT_TRUE(db->Broken());
  ASSERT_TRUE(db->dbReconnect());
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 1);
}

TEST(PostgresEngineTest, TextTravelsAsUtf8WhateverTheConnectionStringAsks) {
  SKIP_WITHOUT_SERVER();
  std::string error;
  auto db = PostgresDb::Open(test::TestPostgresConnInfo() + " client_encoding=LATIN1", "", false, &error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(db->dbOpenQuery("SELECT CAST(? AS TEXT), LENGTH(?)", 1, {std::string("Zoë"), std::string("Zoë")}));
  ASSERT_EQ(db->dbFetch(Fetch::First, 1), 0);
  EXPECT_EQ(db->dbGetString(1, 16, 1), "Zoë");
  EXPECT_EQ(db->dbGetLong(2, 1), 3);
}

TEST(PostgresEngineTest, ADatabaseThatIsNotUtf8IsRefused) {
  SKIP_WITHOUT_SERVER();
  test::ScratchDatabase latin("ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'");
  ASSERT_TRUE(latin.Made()) << latin.Error();
  std::string error;
  EXPECT_EQ(PostgresDb::Open(latin.ConnInfo(), "", false, &error), nullptr);
  EXPECT_NE(error.find("not UTF-8"), std::string::npos) << error;
}

TEST(PostgresEngineTest, APracticeIsMadeOnceAndFoundAgainThroughItsSettings) {
  SKIP_WITHOUT_SERVER();
  TempDir dir;
  { auto made = test::MakePractice(dir, "into", "ab_"); }
  PracticeDbConfig config = test::PracticeConfig(dir, "into", "ab_");
  std::string error;
  EXPECT_EQ(CreatePracticeDb(config, &error), nullptr);  // the tables are there already
  EXPECT_NE(error.find("ab_"), std::string::npos) << error;
  auto db = OpenPracticeDb(config, false, &error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_TRUE(VerifyPracticeSchema(*db, &error)) << error;
  ASSERT_TRUE(db->dbExecute(db->Prefixed("ALTER TABLE %sPATRCL DROP COLUMN PRCL_NOTE")));
  EXPECT_FALSE(VerifyPracticeSchema(*db, &error));
  EXPECT_NE(error.find("PRCL_NOTE"), std::string::npos);
  EXPECT_EQ(OpenPracticeDb(config, true, &error), nullptr);
  EXPECT_NE(error.find("postgresql:"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
