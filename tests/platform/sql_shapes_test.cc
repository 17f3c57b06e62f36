// The SQL shapes the merge, the matching and the repairs use select exactly
// the same rows on every engine: case rules (ASCII letters only), LIKE (case
// sensitive, no escape character), SUBSTRING in characters, GROUP BY with
// ORDER BY 1, "!=", and text comparison and order byte by byte. On the server
// they are checked in the test database and in one whose locale changes case
// beyond ASCII and sorts otherwise, which the practice's columns must not
// follow.
#include <gtest/gtest.h>

#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "schema/practice_db.h"
#include "schema/schema.h"
#include "tests/support/practice_fixture.h"

namespace tessel {
namespace {

using test::TempDir;

// There is no id field: the ids come from the order of insertion, and the expected rows below are
// written in terms of them.
struct Patient {
  int64_t account;
  const char* lastName;
  const char* oldChart;
};

// Ids 1, 2, 3... in this order.
constexpr Patient kPatients[] = {
    {10, "Ames", "5001"}, {10, "ames", ""},    {20, "AMES", "5001A"}, {20, "Éric", ""},  {30, "éric", ""},
    {30, "a\\b", ""},     {30, "ab", ""},      {40, "100%", ""},      {40, "1000", ""},  {40, "Zed", ""},
    {40, "Zéd", ""},      {50, "Ames ", ""},   {50, "O'Brien", ""},   {50, "_x", ""},
};

// One query with the rows it must give on either engine. Rows are compared in order, so a query
// that gives several rows has to sort them itself.
struct Shape {
  const char* what;
  const char* sql;  // "%s" before each table
  // Values for the question marks, in order. Their type matters: the number 5001 and the text
  // "5001A" are bound differently, and both must find their text row.
  SqlParams params;
  std::vector<std::string> rows;  // columns joined with '|'
};

// Expected rows follow from kPatients. The pattern "100%" finds 8 ("100%") and 9 ("1000"), since
// its percent sign stays a wildcard. COUNT gives 12 for the empty old chart because 2 of the 14
// patients have one. The self join pairs an id with the id 12 lower, which leaves 13 and 14. MAX
// over no rows is NULL, so COALESCE makes it 0 and the next number 1. A change to kPatients means
// working these out again.
std::vector<Shape> Shapes() {
  using S = std::string;
  // Byte order in UTF-8 puts capitals first, then the underscore (5F), small letters, É (C3 89)
  // and é (C3 A9). That is why "_x" sorts between "O'Brien" and "ames", and why "Zed" counts as
  // greater than "Z" while "O'Brien" does not.
  return {
      {"upper-cased equality", "SELECT PAT_ID FROM %sPATIENT WHERE UPPER(PAT_LNAME) = ? ORDER BY PAT_ID",
       {S("AMES")}, {"1", "2", "3"}},
      {"upper leaves letters beyond ASCII",
       "SELECT UPPER(PAT_LNAME) FROM %sPATIENT WHERE PAT_ID IN (4, 5, 11) ORDER BY PAT_ID", {},
       {"ÉRIC", "éRIC", "ZéD"}},
      {"upper-cased non-ASCII value", "SELECT PAT_ID FROM %sPATIENT WHERE UPPER(PAT_LNAME) = ? ORDER BY PAT_ID",
       {S("ÉRIC")}, {"4"}},
      {"LIKE is case-sensitive", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME LIKE ? ORDER BY PAT_ID",
       {S("am%")}, {"2"}},
      {"upper-cased prefix", "SELECT PAT_ID FROM %sPATIENT WHERE UPPER(PAT_LNAME) LIKE ? || '%' ORDER BY PAT_ID",
       {S("AME")}, {"1", "2", "3", "12"}},
      {"a backslash in a bound pattern is a character",
       "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME LIKE ? ORDER BY PAT_ID", {S("a\\b")}, {"6"}},
      {"a backslash in a quoted pattern is a character",
       "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME LIKE 'a\\b' ORDER BY PAT_ID", {}, {"6"}},
      {"a percent sign from a value is a wildcard",
       "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME LIKE ? ORDER BY PAT_ID", {S("100%")}, {"8", "9"}},
      {"an underscore is one character, also beyond ASCII",
       "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME LIKE ? ORDER BY PAT_ID", {S("Z_d")}, {"10", "11"}},
      {"an empty pattern finds empty texts only",
       "SELECT COUNT(*) FROM %sPATIENT WHERE PAT_OLDHSCNUM LIKE ''", {}, {"12"}},
      {"trailing blanks count", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME = ? ORDER BY PAT_ID", {S("Ames")},
       {"1"}},
      {"first characters grouped in byte order",
       "SELECT SUBSTRING(PAT_LNAME,1,1), COUNT(*) FROM %sPATIENT GROUP BY SUBSTRING(PAT_LNAME,1,1) ORDER BY 1", {},
       {"1|2", "A|3", "O|1", "Z|2", "_|1", "a|3", "É|1", "é|1"}},
      {"groups of a number column", "SELECT PAT_ACCID, COUNT(*) FROM %sPATIENT GROUP BY PAT_ACCID ORDER BY 1", {},
       {"10|2", "20|2", "30|3", "40|4", "50|3"}},
      {"not equal", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_ACCID = ? AND PAT_LNAME != ? ORDER BY 1",
       {int64_t{10}, S("Ames")}, {"2"}},
      {"texts sort byte by byte",
       "SELECT PAT_LNAME FROM %sPATIENT WHERE PAT_ACCID IN (10, 20, 50) ORDER BY PAT_LNAME", {},
       {"AMES", "Ames", "Ames ", "O'Brien", "_x", "ames", "Éric"}},
      {"texts compare byte by byte", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME > ? ORDER BY PAT_ID", {S("Z")},
       {"2", "4", "5", "6", "7", "10", "11", "14"}},
      {"a number bound against a text column", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_OLDHSCNUM = ?",
       {int64_t{5001}}, {"1"}},
      {"a number and a letter", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_OLDHSCNUM = ?", {S("5001A")}, {"3"}},
      {"empty text", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_OLDHSCNUM = '' AND PAT_ACCID = ?", {int64_t{10}},
       {"2"}},
      {"doubled quotes and a mark inside quotes",
       "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME = 'O''Brien' OR PAT_LNAME = '?'", {}, {"13"}},
      {"a bound quote", "SELECT PAT_ID FROM %sPATIENT WHERE PAT_LNAME = ?", {S("O'Brien")}, {"13"}},
      {"two tables", "SELECT P.PAT_ID FROM %sPATIENT P, %sPATIENT Q WHERE P.PAT_ID = Q.PAT_ID + 12 ORDER BY 1",
       {}, {"13", "14"}},
      {"next free number of an empty set",
       "SELECT COALESCE(MAX(PAT_ID), 0) + 1 FROM %sPATIENT WHERE PAT_ACCID = 99", {}, {"1"}},
      {"characters, not bytes", "SELECT SUBSTRING(PAT_LNAME, 2, 2) FROM %sPATIENT WHERE PAT_ID = 11", {}, {"éd"}},
  };
}

// Runs one shape and returns its rows as text, so that one comparison covers the values, their
// number and their order.
std::vector<std::string> Rows(GenDB& db, const Shape& shape) {
  std::vector<std::string> rows;
  constexpr int kCursor = 31;
  if (!db.dbOpenQuery(db.Prefixed(shape.sql), kCursor, shape.params)) {
    // The error takes the place of the rows: the comparison then fails showing the database's
    // message, and the remaining shapes still run.
    rows.push_back("error: " + db.LastError());
    return rows;
  }
  std::string field;
  for (int more = db.dbFetch(Fetch::First, kCursor); more == 0; more = db.dbFetch(Fetch::Next, kCursor)) {
    std::string row;
    // Columns count from 1, and the first one that cannot be read ends the row, so a shape need
    // not say how many columns it selects. A column that failed to read would show up as a shorter
    // row.
    for (int column = 1; db.dbGetField(column, field, kCursor); ++column) {
      if (column > 1) row += '|';
      row += field;
    }
    rows.push_back(row);
  }
  db.dbCloseQuery(kCursor);
  return rows;
}

// Needs a PATIENT table without rows that has given out no ids yet, because the shapes name
// patients by id. Call it once per database. A failed ASSERT in here returns from this function
// alone, not from the calling test.
void CheckShapes(GenDB& db) {
  for (const Patient& p : kPatients) {
    Record patient(Kind::Patient);
    patient.Set(col::PAT_ACCID, p.account);
    patient.Set(col::PAT_LNAME, p.lastName);
    patient.Set(col::PAT_OLDHSCNUM, p.oldChart);
    ASSERT_NE(test::Insert(db, patient), 0) << db.LastError();
  }
  for (const Shape& shape : Shapes()) {
    // EXPECT and not ASSERT, so one run shows each shape that differs, labelled with its SQL.
    EXPECT_EQ(Rows(db, shape), shape.rows) << shape.what << ": " << shape.sql;
  }
  // A number kept as text reads as atol reads it.
  constexpr int kCursor = 32;
  // Patient 3 has the old chart number "5001A": reading stops at the letter and gives 5001.
  ASSERT_TRUE(db.dbOpenQuery(db.Prefixed("SELECT PAT_OLDHSCNUM FROM %sPATIENT WHERE PAT_ID = 3"), kCursor));
  ASSERT_EQ(db.dbFetch(Fetch::First, kCursor), 0);
  EXPECT_EQ(db.dbGetLong(1, kCursor), 5001);
  db.dbCloseQuery(kCursor);
}

TEST(SqlShapesTest, SqliteSelectsTheRowsEveryEngineMust) {
  TempDir dir;
  std::string error;
  {
    // The creating connection lives in this inner block and is closed at its end, so the shapes
    // run on a database opened from the file.
    auto made = SqliteDb::Create(dir.File("shapes.db"), "sh_", &error);
    ASSERT_NE(made, nullptr) << error;
    ASSERT_TRUE(CreatePracticeSchema(*made, &error)) << error;
  }
  auto db = SqliteDb::Open(dir.File("shapes.db"), "sh_", false, &error);
  ASSERT_NE(db, nullptr) << error;
  CheckShapes(*db);
}

TEST(SqlShapesTest, TheServerSelectsTheSameRows) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "TESSEL_TEST_PG_CONNINFO is not set";
  TempDir dir;
  auto db = test::MakePractice(dir, "shapes", "sh_");
  // Without this check the test could pass on SQLite and say nothing about the server.
  ASSERT_EQ(db->Engine(), "postgresql");
  CheckShapes(*db);
}

TEST(SqlShapesTest, TheServerSelectsTheSameRowsWhateverTheDatabaseLocale) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "TESSEL_TEST_PG_CONNINFO is not set";
  // C.UTF-8 upper-cases é to É; the practice's text columns must not.
  test::ScratchDatabase unicode("ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
  // The locale depends on how the server was installed, so a missing one skips the test instead of
  // failing it.
  if (!unicode.Made()) GTEST_SKIP() << "the server has no C.UTF-8 locale: " << unicode.Error();
  PracticeDbConfig config;
  config.settingsPath = "clinora.ini";
  config.engine = "postgresql";
  config.connInfo = unicode.ConnInfo();
  std::string error;
  ASSERT_NE(CreatePracticeDb(config, &error), nullptr) << error;
  // Declared after the scratch database, so this connection is destroyed before the object that
  // stands for the database.
  auto db = OpenPracticeDb(config, false, &error);
  ASSERT_NE(db, nullptr) << error;
  // Shows first that the locale really changes case beyond ASCII. If it did not, the shapes would
  // pass here without proving that the columns keep to their own rule.
  ASSERT_TRUE(db->dbOpenQuery("SELECT UPPER('é')", 1));
  ASSERT_EQ(db->dbFetch(Fetch::First, 1), 0);
  EXPECT_EQ(db->dbGetString(1, 8, 1), "É");  // the database's own rule differs
  db->dbCloseQuery(1);
  CheckShapes(*db);
}

}  // namespace
}  // namespace tessel
