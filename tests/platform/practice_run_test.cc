// What a run that writes a practice needs of its connection, on both
// engines: a write refused for a reason that is not its record's breaks the
// connection (the run stops), one run lock per practice, and the storage
// handed back whole at the end of a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "context/run_journal.h"
#include "platform/db/sqlite_engine.h"
#include "schema/practice_db.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/reading_role.h"
#ifdef TESSEL_HAVE_LIBPQ
#include "platform/db/postgres_engine.h"
#endif

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::CountRows;
using test::TempDir;

constexpr int kCursor = 1;

std::string Text(GenDB& db, const std::string& sql) {
  std::string value;
  if (db.dbOpenQuery(sql, kCursor) && db.dbFetch(Fetch::First, kCursor) == 0) (void)db.dbGetField(1, value, kCursor);
  db.dbCloseQuery(kCursor);
  return value;
}

bool InsertAccount(GenDB& db, int64_t id) {
  return db.dbExecute(db.Prefixed("INSERT INTO %sACCOUNT (ACC_ID) VALUES (?)"), {id});
}

std::unique_ptr<GenDB> Reopen(const TempDir& dir, const std::string& name, const std::string& prefix = "") {
  std::string error;
  auto db = test::OpenPractice(dir, name, prefix, false, &error);
  EXPECT_NE(db, nullptr) << error;
  return db;
}

// The write of an account row inside a transaction fails for the reason of
// each case; only a record's own fault leaves the connection usable.
TEST(RefusedWrites, OnlyARecordsOwnFaultLeavesTheRunGoing) {
  const bool server = test::PracticesOnPostgres();
  struct Case {
    const char* name;
    // Makes the next write of account 7 fail: a statement of its own
    // (SQLite: inside the transaction, the server: before it).
    std::string refuse;
    const char* reason;  // part of LastError()
    bool broken;
  };
  const Case cases[] = {
      {"a key that is taken", "INSERT INTO ACCOUNT (ACC_ID) VALUES (7)", server ? "duplicate key" : "UNIQUE", false},
      // What a file of mode 444 or a read-only server session give.
      {"storage that may only be read",
       server ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY" : "PRAGMA query_only = 1",
       server ? "read-only transaction" : "readonly", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto db = test::MakePractice(dir, "p.db");
    if (server) {
      EXPECT_TRUE(db->dbExecute(c.refuse)) << db->LastError();
    }
    ASSERT_TRUE(db->Begin());
    if (!server) {
      EXPECT_TRUE(db->dbExecute(c.refuse)) << db->LastError();
    }
    EXPECT_FALSE(InsertAccount(*db, 7));
    EXPECT_NE(db->LastError().find(c.reason), std::string::npos) << db->LastError();
    EXPECT_EQ(db->Broken(), c.broken);
    EXPECT_TRUE(db->Rollback());
  }
}

// A connection that may only read, as a file the system opens read-only or a
// read-only server session: the write reaches the storage and is refused.
TEST(RefusedWrites, AConnectionThatMayOnlyReadBreaksTheRun) {
  TempDir dir;
  { auto made = test::MakePractice(dir, "p.db"); }
  std::string error;
  auto db = test::OpenPractice(dir, "p.db", "", true, &error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_FALSE(InsertAccount(*db, 1));
  EXPECT_NE(db->LastError().find(test::PracticesOnPostgres() ? "read-only" : "readonly"), std::string::npos)
      << db->LastError();
  EXPECT_TRUE(db->Broken());
}

#ifdef TESSEL_HAVE_LIBPQ
TEST(RefusedWrites, ARoleThatMayOnlyReadBreaksTheRun) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "TESSEL_TEST_PG_CONNINFO is not set";
  TempDir dir;
  auto db = test::MakePractice(dir, "p");
  const test::ReadingRole role(*db);
  std::string error;
  auto reader = PostgresDb::Open(role.ConnInfo(test::PracticeConfig(dir, "p")), "", false, &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(CountRows(*reader, "ACCOUNT"), 0);
  ASSERT_TRUE(reader->Begin());
  EXPECT_FALSE(InsertAccount(*reader, 1));
  EXPECT_NE(reader->LastError().find("permission denied"), std::string::npos) << reader->LastError();
  EXPECT_TRUE(reader->Broken());
  EXPECT_TRUE(reader->Rollback());
}
#endif

// Another connection keeps the practice locked longer than the engine waits
// (SQLite's busy timeout, the server's lock_timeout, 5 seconds each).
TEST(RefusedWrites, ALockHeldBeyondTheWaitBreaksTheRun) {
  TempDir dir;
  auto db = test::MakePractice(dir, "p.db");
  ASSERT_TRUE(InsertAccount(*db, 1));
  auto other = Reopen(dir, "p.db");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->Begin());
  ASSERT_TRUE(other->dbExecute(other->Prefixed("UPDATE %sACCOUNT SET ACC_SKIP = 1 WHERE ACC_ID = 1")));
  const bool began = db->Begin();
  if (began) {
    EXPECT_FALSE(db->dbExecute(db->Prefixed("UPDATE %sACCOUNT SET ACC_SKIP = 2 WHERE ACC_ID = 1")));
  }
  EXPECT_TRUE(db->Broken()) << db->LastError();
  EXPECT_NE(db->LastError().find("lock"), std::string::npos) << db->LastError();
  if (began) {
    EXPECT_TRUE(db->Rollback());
  }
  EXPECT_TRUE(other->Commit());
}

TEST(PracticeLock, OneRunWritesAPracticeAtATimeWhateverThePathItIsReachedBy) {
  TempDir dir;
  auto first = test::MakePractice(dir, "into.db");
  auto second = Reopen(dir, "into.db");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->LockPractice(), GenDB::PracticeLock::Taken);
  EXPECT_EQ(first->LockPractice(), GenDB::PracticeLock::Taken);  // held already
  EXPECT_EQ(second->LockPractice(), GenDB::PracticeLock::HeldElsewhere);
  EXPECT_NE(second->LastError().find("is being written by another Tessel run"), std::string::npos)
      << second->LastError();
  EXPECT_NE(second->LastError().find(test::PracticesOnPostgres() ? "schema" : "into.db"), std::string::npos)
      << second->LastError();

  // Another practice is another lock: another file, or on the server another
  // schema or table prefix in the same database.
  auto elsewhere = test::MakePractice(dir, "other.db");
  EXPECT_EQ(elsewhere->LockPractice(), GenDB::PracticeLock::Taken);
  if (test::PracticesOnPostgres()) {
    std::string error;
    auto prefixed = CreatePracticeDb(test::PracticeConfig(dir, "into.db", "b_"), &error);
    ASSERT_NE(prefixed, nullptr) << error;
    EXPECT_EQ(prefixed->LockPractice(), GenDB::PracticeLock::Taken);
  } else {
    // The same file through a link from another folder is the same practice.
    TempDir away;
    fs::create_symlink(dir.File("into.db"), away.File("linked.db"));
    std::string error;
    auto linked = SqliteDb::Open(away.File("linked.db"), "", false, &error);
    ASSERT_NE(linked, nullptr) << error;
    EXPECT_EQ(linked->LockPractice(), GenDB::PracticeLock::HeldElsewhere);
  }

  // The lock goes with its connection (the server lets it go once the
  // session has ended, a moment after the connection closed).
  first.reset();
  GenDB::PracticeLock taken = second->LockPractice();
  for (int wait = 0; wait < 500 && taken == GenDB::PracticeLock::HeldElsewhere; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    taken = second->LockPractice();
  }
  EXPECT_EQ(taken, GenDB::PracticeLock::Taken);
}

#ifdef TESSEL_HAVE_LIBPQ
TEST(PracticeLock, AReconnectedServerSessionTakesTheLockAgain) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "TESSEL_TEST_PG_CONNINFO is not set";
  TempDir dir;
  auto db = test::MakePractice(dir, "into");
  auto other = Reopen(dir, "into");
  ASSERT_EQ(db->LockPractice(), GenDB::PracticeLock::Taken);
  std::string error;
  auto admin = PostgresDb::Open(test::TestPostgresConnInfo(), "", false, &error);
  ASSERT_NE(admin, nullptr) << error;
  // Ends the session of `db` and waits until the server has let it go.
  auto terminate = [&] {
    const std::string pid = Text(*db, "SELECT pg_backend_pid()");
    ASSERT_TRUE(admin->dbExecute("SELECT pg_terminate_backend(CAST(? AS INTEGER))", {std::stol(pid)}));
    for (int wait = 0; wait < 500 && Text(*admin, "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid) != "0";
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  terminate();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), -1);
  EXPECT_TRUE(db->Broken());
  ASSERT_TRUE(db->dbReconnect()) << db->LastError();
  EXPECT_EQ(other->LockPractice(), GenDB::PracticeLock::HeldElsewhere);

  // A session that finds its lock taken meanwhile cannot go on.
  terminate();
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), -1);
  auto thief = Reopen(dir, "into");
  ASSERT_EQ(thief->LockPractice(), GenDB::PracticeLock::Taken);
  EXPECT_FALSE(db->dbReconnect());
  EXPECT_TRUE(db->Broken());
  EXPECT_NE(db->LastError().find("another Tessel run"), std::string::npos) << db->LastError();
}
#endif

// The journal mode of the file behind a SQLite connection.
std::string JournalMode(GenDB& db) { return Text(db, "PRAGMA journal_mode"); }

uintmax_t SizeOrZero(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

TEST(EndRun, TheFileIsHandedBackWholeInTheJournalModeItWasFound) {
  if (test::PracticesOnPostgres()) {
    TempDir dir;
    auto db = test::MakePractice(dir, "p");
    EXPECT_TRUE(db->dbEndRun());
    GTEST_SKIP() << "the server keeps what it committed";
  }
  TempDir dir;
  const std::string file = dir.File("into.db");
  std::string error;
  {
    auto made = SqliteDb::Create(file, "", &error);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_EQ(JournalMode(*made), "delete");
  }
  auto db = SqliteDb::Open(file, "", false, &error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(db->dbExecute("CREATE TABLE ACCOUNT (ACC_ID INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(InsertAccount(*db, 1));
  ASSERT_TRUE(db->Commit());
  EXPECT_EQ(JournalMode(*db), "wal");
  EXPECT_GT(SizeOrZero(file + "-wal"), 0u);

  ASSERT_TRUE(db->dbEndRun()) << db->LastError();
  EXPECT_EQ(JournalMode(*db), "delete");
  EXPECT_EQ(SizeOrZero(file + "-wal"), 0u);
  // The file alone holds the account: a copy without its neighbours.
  TempDir copy;
  fs::copy_file(file, copy.File("into.db"));
  auto copied = SqliteDb::Open(copy.File("into.db"), "", true, &error);
  ASSERT_NE(copied, nullptr) << error;
  EXPECT_EQ(CountRows(*copied, "ACCOUNT"), 1);
  // The connection goes on working.
  EXPECT_TRUE(InsertAccount(*db, 2));
  db.reset();

  // A connection that is opened for writing but never writes leaves the
  // file byte for byte as it was, its header included.
  const std::string before = test::ReadTextFile(file);
  {
    auto idle = SqliteDb::Open(file, "", false, &error);
    ASSERT_NE(idle, nullptr) << error;
    EXPECT_EQ(CountRows(*idle, "ACCOUNT"), 2);
    EXPECT_TRUE(idle->dbEndRun()) << idle->LastError();
  }
  EXPECT_EQ(test::ReadTextFile(file), before);

  // A file found in write-ahead-log mode stays in it, its log emptied.
  {
    auto raw = SqliteDb::Open(file, "", false, &error);
    ASSERT_NE(raw, nullptr) << error;
    ASSERT_TRUE(raw->Begin());
    ASSERT_TRUE(raw->Commit());
    EXPECT_EQ(JournalMode(*raw), "wal");
  }  // closed without an end of run: the mode stays
  db = SqliteDb::Open(file, "", false, &error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(InsertAccount(*db, 3));
  ASSERT_TRUE(db->dbEndRun()) << db->LastError();
  EXPECT_EQ(JournalMode(*db), "wal");
  EXPECT_EQ(SizeOrZero(file + "-wal"), 0u);
}

TEST(EndRun, AnotherProgramThatHasTheFileOpenKeepsItsModeButNotTheData) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "SQLite files only";
  TempDir dir;
  const std::string file = dir.File("into.db");
  std::string error;
  { ASSERT_NE(SqliteDb::Create(file, "", &error), nullptr) << error; }
  auto db = SqliteDb::Open(file, "", false, &error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(db->dbExecute("CREATE TABLE ACCOUNT (ACC_ID INTEGER PRIMARY KEY)"));
  auto reader = SqliteDb::Open(file, "", true, &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(CountRows(*reader, "ACCOUNT"), 0);
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(InsertAccount(*db, 1));
  ASSERT_TRUE(db->Commit());
  EXPECT_EQ(JournalMode(*db), "wal");
  EXPECT_EQ(CountRows(*reader, "ACCOUNT"), 1);  // the reader now has the write-ahead log open too

  EXPECT_FALSE(db->dbEndRun());
  EXPECT_NE(db->LastError().find("journal mode delete"), std::string::npos) << db->LastError();
  EXPECT_EQ(SizeOrZero(file + "-wal"), 0u);  // everything is in the file itself
  EXPECT_EQ(CountRows(*reader, "ACCOUNT"), 1);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(ScratchCopy, TakesEveryWriteAndLeavesThePracticeAsItWas) {
  TempDir dir;
  auto practice = test::MakePractice(dir, "into", "sc_");
  ASSERT_TRUE(InsertAccount(*practice, 1));
  // A practice whose run journal has not been made yet.
  for (const char* table : {"TESSEL_RUN", "TESSEL_ACCT", "TESSEL_FILE"}) {
    ASSERT_TRUE(practice->dbExecute(practice->Prefixed(std::string("DROP TABLE %s") + table)));
  }
  const PracticeDbConfig config = test::PracticeConfig(dir, "into", "sc_");
  std::string error;
  auto scratch = OpenScratchCopy(config, dir.File("scratch.db"), &error);
  ASSERT_NE(scratch, nullptr) << error;
  EXPECT_EQ(CountRows(*scratch, "ACCOUNT"), 1);
  // The run journal is made in the copy (on the server it is there already).
  ASSERT_TRUE(RunJournal(*scratch).Ensure(&error)) << error;
  ASSERT_TRUE(scratch->Begin());
  ASSERT_TRUE(InsertAccount(*scratch, 2));
  ASSERT_TRUE(scratch->dbExecute(scratch->Prefixed("UPDATE %sACCOUNT SET ACC_SKIP = 1")));
  ASSERT_TRUE(scratch->dbExecute(scratch->Prefixed("INSERT INTO %sTESSEL_RUN (TRUN_ID) VALUES (1)")));
  ASSERT_TRUE(scratch->Commit()) << scratch->LastError();
  EXPECT_EQ(CountRows(*scratch, "ACCOUNT", "ACC_SKIP = 1"), 2);
  EXPECT_EQ(CountRows(*practice, "ACCOUNT"), 1);
  EXPECT_EQ(CountRows(*practice, "ACCOUNT", "ACC_SKIP = 1"), 0);
  EXPECT_EQ(CountRows(*practice, "TESSEL_RUN"), -1);  // still not made

  if (test::PracticesOnPostgres()) {
    // Even a statement that names the practice's own table cannot write it.
    std::string schema;
    ASSERT_TRUE(practice->dbOpenQuery("SELECT current_schema()", 1));
    ASSERT_EQ(practice->dbFetch(Fetch::First, 1), 0);
    practice->dbGetField(1, schema, 1);
    practice->dbCloseQuery(1);
    ASSERT_TRUE(scratch->Begin());
    EXPECT_FALSE(scratch->dbExecute("INSERT INTO \"" + schema + "\".sc_ACCOUNT (ACC_ID) VALUES (3)"));
    scratch->Rollback();
    EXPECT_EQ(CountRows(*practice, "ACCOUNT"), 1);
    // The copies go with the session.
    scratch.reset();
    auto again = test::OpenPractice(dir, "into", "sc_", true, &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(CountRows(*again, "ACCOUNT", "ACC_SKIP = 1"), 0);
  } else {
    EXPECT_TRUE(std::filesystem::exists(dir.File("scratch.db")));
    // A scratch file is never written over.
    EXPECT_EQ(OpenScratchCopy(config, dir.File("scratch.db"), &error), nullptr);
  }
}

}  // namespace
}  // namespace tessel
