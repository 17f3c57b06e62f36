// The SQLite engine behind GenDB, and the practice schema on it.
#include <gtest/gtest.h>

#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "schema/schema.h"
#include "tests/support/practice_fixture.h"

namespace tessel {
namespace {

using test::MakePractice;
using test::TempDir;

TEST(GenDbTest, PrefixedPutsThePrefixForEveryMarkAndKeepsEveryOtherCharacter) {
  TempDir dir;
  auto db = MakePractice(dir, "p.db", "dx_");
  const struct {
    const char* sql;
    const char* prefixed;
  } cases[] = {{"", ""},
               {"%s", "dx_"},
               {"SELECT 1 FROM %sA, %sB WHERE x LIKE '5%'", "SELECT 1 FROM dx_A, dx_B WHERE x LIKE '5%'"},
               {"%%s%", "%dx_%"},
               {"% s%S", "% s%S"}};
  for (const auto& c : cases) EXPECT_EQ(db->Prefixed(c.sql), c.prefixed) << c.sql;
}

TEST(GenDbTest, CursorsDeliverRowsRestartAndStayAtTheirEnd) {
  TempDir dir;
  auto db = MakePractice(dir, "p.db", "dx_");
  for (const char* name : {"Ames", "O'Brien", "Zed"}) {
    Record patient(Kind::Patient);
    patient.Set(col::PAT_LNAME, name);
    ASSERT_NE(test::Insert(*db, patient), 0);
  }
  const std::string sql = db->Prefixed("SELECT PAT_LNAME FROM %sPATIENT WHERE PAT_LNAME >= ? ORDER BY 1");
  EXPECT_EQ(sql, "SELECT PAT_LNAME FROM dx_PATIENT WHERE PAT_LNAME >= ? ORDER BY 1");
  ASSERT_TRUE(db->dbOpenQuery(sql, 7, {std::string("B")}));
  long count = 0;
  ASSERT_TRUE(db->dbRowCount(&count, 7));
  EXPECT_EQ(count, 2);
  ASSERT_EQ(db->dbFetch(Fetch::First, 7), 0);
  EXPECT_EQ(db->dbGetString(1, 51, 7), "O'Brien");  // a bound quote needs no escaping
  EXPECT_EQ(db->dbGetString(1, 3, 7), "O'");        // size - 1 characters
  ASSERT_EQ(db->dbFetch(Fetch::Next, 7), 0);
  EXPECT_EQ(db->dbGetString(1, 51, 7), "Zed");
  EXPECT_NE(db->dbFetch(Fetch::Next, 7), 0);
  EXPECT_NE(db->dbFetch(Fetch::Next, 7), 0);  // no start over after the end
  EXPECT_EQ(db->dbGetLong(1, 7), 0);
  ASSERT_EQ(db->dbFetch(Fetch::First, 7), 0);  // First restarts
  EXPECT_EQ(db->dbGetString(1, 51, 7), "O'Brien");

  // A second cursor on the same text runs beside the first.
  ASSERT_TRUE(db->dbOpenQuery(sql, 8, {std::string("P")}));
  ASSERT_EQ(db->dbFetch(Fetch::First, 8), 0);
  EXPECT_EQ(db->dbGetString(1, 51, 8), "Zed");
  EXPECT_EQ(db->dbGetString(1, 51, 7), "O'Brien");
  db->dbCloseQuery(7);
  db->dbCloseQuery(8);
  db->dbCloseQuery(8);
  EXPECT_NE(db->dbFetch(Fetch::First, 7), 0);

  EXPECT_FALSE(db->dbOpenQuery("SELECT nope FROM dx_PATIENT", 9));
  EXPECT_NE(db->LastError().find("nope"), std::string::npos);
  EXPECT_FALSE(db->Broken());
}

// A statement whose marks and values do not pair up never runs: a missing
// value is not taken as NULL and a spare one is not dropped.
TEST(GenDbTest, MarksAndValuesMustPairUp) {
  TempDir dir;
  auto db = MakePractice(dir, "p.db");
  const std::string insert = db->Prefixed("INSERT INTO %sACCOUNT (ACC_ID, ACC_LNAME) VALUES (?, ?)");
  const std::string select = db->Prefixed("SELECT ACC_ID FROM %sACCOUNT WHERE ACC_ID = ? OR ACC_LNAME = ?");
  const SqlParams wrong[] = {{int64_t{7}}, {int64_t{7}, std::string("A"), std::string("B")}};
  for (const SqlParams& params : wrong) {
    EXPECT_FALSE(db->dbExecute(insert, params)) << params.size();
    EXPECT_NE(db->LastError().find("wrong number of values"), std::string::npos) << db->LastError();
    EXPECT_FALSE(db->dbOpenQuery(select, 5, params)) << params.size();
    EXPECT_NE(db->dbFetch(Fetch::First, 5), 0);
    db->dbCloseQuery(5);
  }
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 0);
  EXPECT_FALSE(db->Broken());
  EXPECT_TRUE(db->dbExecute(insert, {int64_t{7}, std::string("A")})) << db->LastError();
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 1);
}

TEST(GenDbTest, TransactionsKeepOnlyWhatWasCommitted) {
  TempDir dir;
  auto db = MakePractice(dir, "p.db");
  Record account(Kind::Account);
  ASSERT_TRUE(db->Begin());
  EXPECT_TRUE(db->InTransaction());
  ASSERT_NE(test::Insert(*db, account), 0);
  ASSERT_TRUE(db->Rollback());
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 0);
  ASSERT_TRUE(db->Begin());
  ASSERT_NE(test::Insert(*db, account), 0);
  ASSERT_TRUE(db->Commit());
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 1);
}

TEST(GenDbTest, ReadOnlyOpeningRefusesEveryWrite) {
  TempDir dir;
  { auto created = MakePractice(dir, "from.db"); }
  std::string error;
  auto db = test::OpenPractice(dir, "from.db", "", true, &error);
  ASSERT_NE(db, nullptr) << error;
  Record account(Kind::Account);
  EXPECT_FALSE(InsertRecordNew(*db, account));
  EXPECT_FALSE(db->Begin());
  EXPECT_EQ(test::CountRows(*db, "ACCOUNT"), 0);
}

TEST(GenDbTest, BadFilesGiveAMessageThatNamesThem) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(SqliteDb::Open(dir.File("missing.db"), "", true, &error), nullptr);
  EXPECT_NE(error.find("missing.db"), std::string::npos);

  ASSERT_TRUE(test::WriteTextFile(dir.File("notes.txt"), std::string(4096, 'x')));
  error.clear();
  EXPECT_EQ(SqliteDb::Open(dir.File("notes.txt"), "", true, &error), nullptr);
  EXPECT_NE(error.find("notes.txt"), std::string::npos);

  {
    auto created = SqliteDb::Create(dir.File("p.db"), "", &error);
    ASSERT_NE(created, nullptr) << error;
    ASSERT_TRUE(CreatePracticeSchema(*created, &error)) << error;
  }
  auto db = SqliteDb::Open(dir.File("p.db"), "", false, &error);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(VerifyPracticeSchema(*db, &error)) << error;
  ASSERT_TRUE(db->dbExecute("ALTER TABLE PATRCL DROP COLUMN PRCL_NOTE"));
  EXPECT_FALSE(VerifyPracticeSchema(*db, &error));
  EXPECT_NE(error.find("PRCL_NOTE"), std::string::npos);
  ASSERT_TRUE(db->dbExecute("ALTER TABLE PATRCL ADD COLUMN PRCL_NOTE TEXT NOT NULL DEFAULT ''"));
  ASSERT_TRUE(db->dbExecute("DROP TABLE PERIOP2"));
  EXPECT_FALSE(VerifyPracticeSchema(*db, &error));
  EXPECT_NE(error.find("PERIOP2"), std::string::npos);
  EXPECT_NE(error.find("p.db"), std::string::npos);
}

TEST(SchemaTest, BothDialectsCreateEveryTableAndIndexWithThePrefix) {
  for (Dialect dialect : {Dialect::Sqlite, Dialect::Postgres}) {
    const auto statements = SchemaStatements(dialect, "dx_");
    EXPECT_EQ(statements.size(), AllTables().size() + AllIndexes().size());
    for (const std::string& sql : statements) {
      EXPECT_TRUE(sql.rfind("CREATE TABLE dx_", 0) == 0 || sql.rfind("CREATE INDEX dx_", 0) == 0) << sql;
    }
  }
  // Expressions in an index stand in parentheses on PostgreSQL.
  bool found = false;
  for (const std::string& sql : SchemaStatements(Dialect::Postgres, "")) {
    found |= sql.find("((UPPER(PAT_LNAME)), PAT_BIRTHDATE)") != std::string::npos;
  }
  EXPECT_TRUE(found);
}

TEST(SchemaTest, ChartTablesKeepTheColumnNumbersTheTransfersReadBy) {
  struct Case {
    Kind kind;
    size_t columns;
    size_t position;  // 1-based, as in "SELECT *"
    const char* name;
  } cases[] = {
      {Kind::ChartPatient, 49, 5, "PATIENT2_DentistId"}, {Kind::ChartPatient, 49, 30, "PATIENT2_VnxId"},
      {Kind::ChartNote, 17, 16, "NOTES2_VnxId"},         {Kind::ChartNote, 17, 6, "NOTES2_LTime"},
      {Kind::ChartAlert, 7, 3, "ALERTP2_Time"},          {Kind::ChartAlertDefinition, 8, 4, "ALERTD2_Description"},
      {Kind::ChartTreatment, 27, 11, "TREATME2_Deleted"}, {Kind::ChartMark, 11, 11, "GRAPHP2_TxId"},
      {Kind::Perio, 27, 7, "PERIOP2_ProvId"},            {Kind::Procedure, 23, 11, "Procedu2_Zone"},
      {Kind::Procedure, 23, 10, "Procedu2_Type"},        {Kind::ChartProvider, 22, 22, "PROVIDE2_Colour"},
      {Kind::ChartDetail, 6, 5, "DETAIL2_Text"},
  };
  for (const Case& c : cases) {
    const TableDesc& table = Describe(c.kind);
    EXPECT_EQ(table.columns.size(), c.columns) << table.name;
    EXPECT_STREQ(table.columns[c.position - 1].name, c.name);
  }
}

}  // namespace
}  // namespace tessel
