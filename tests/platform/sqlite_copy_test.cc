// Whole-database copies of SQLite practices: a copy sees what was committed,
// also while it lives only in the write-ahead log; nothing is written over.
#include <gtest/gtest.h>

#include "platform/db/sqlite_copy.h"
#include "tests/support/practice_fixture.h"

namespace tessel::test {
namespace {

TEST(SqliteCopy, ACopyHoldsWhatWasCommittedAndNeverOverwrites) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "copies SQLite files";
  TempDir dir;
  auto db = MakePractice(dir, "into.db");
  ASSERT_TRUE(db->Begin());
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, "KEPT");
  ASSERT_GT(Insert(*db, account), 0);
  ASSERT_TRUE(db->Commit());
  // The write may still sit in into.db-wal: the copy must carry it.
  std::string error;
  ASSERT_TRUE(CopySqliteDatabase(dir.File("into.db"), dir.File("copy.db"), &error)) << error;
  auto copy = OpenPractice(dir, "copy.db", "", true, &error);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(CountRows(*copy, "ACCOUNT"), 1);

  EXPECT_FALSE(CopySqliteDatabase(dir.File("into.db"), dir.File("copy.db"), &error));
  EXPECT_NE(error.find("copy.db"), std::string::npos);
  EXPECT_FALSE(CopySqliteDatabase(dir.File("missing.db"), dir.File("other.db"), &error));
  EXPECT_FALSE(std::filesystem::exists(dir.File("other.db")));

  // Restoring puts the copy's content back over a database written since.
  ASSERT_GT(Insert(*db, account), 0);
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 2);
  copy.reset();
  ASSERT_TRUE(RestoreSqliteDatabase(dir.File("copy.db"), dir.File("into.db"), &error)) << error;
  EXPECT_EQ(CountRows(*db, "ACCOUNT"), 1);
}

}  // namespace
}  // namespace tessel::test
