// The database computes the same sound key as the program, on either
// engine, and an equality on the key seeks its index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/records/record_io.h"
#include "platform/util/sound_key.h"
#include "schema/schema.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel {
namespace {

using test::TempDir;

const char* const kNames[] = {
    "Smith",    "SMYTH",         "Schmidt", "Bélanger", "BÉLANGER", "Núñez",     "Łukasz", "Wiśniewski",
    "Strauß",   "O'Brien",       "Van Dyk", "Wu",       "",         "Sørensen",  "Ærø",    "Ĳsselmeer",
    "Schön",    "Иванов",        "李",      "a\tb",     "x1y2",     "Ab cd-ef'gh.ij,kl mnop",
    "Zoë-Renée", "Dürrenmatt",   "Çelik",   "Þórr",     " Smith",   "1Smith",    "  'O''Brien ", "\t-?%_\\x",
    "\x01\x7f\u00a0Ada", "¿Qué?",
};

TEST(SoundKeySqlTest, TheDatabaseComputesTheKeyTheProgramDoes) {
  TempDir dir;
  auto db = test::MakePractice(dir, "keys");
  const bool postgres = DialectOf(*db) == Dialect::Postgres;
  for (const char* name : kNames) {
    Record patient(Kind::Patient);
    patient.Set(col::PAT_LNAME, name);
    ASSERT_NE(test::Insert(*db, patient), 0) << db->LastError();
  }
  constexpr int kCursor = 41;
  ASSERT_TRUE(db->dbOpenQuery(
      db->Prefixed("SELECT PAT_LNAME, " + SoundKeySql("PAT_LNAME", postgres) + " FROM %sPATIENT ORDER BY PAT_ID"),
      kCursor))
      << db->LastError();
  int rows = 0;
  // dbFetch returns 0 while there is a row, and anything else ends the loop. A failed fetch would
  // look like the end of the data, so the row count is checked after the loop.
  for (int more = db->dbFetch(Fetch::First, kCursor); more == 0; more = db->dbFetch(Fetch::Next, kCursor), ++rows) {
    std::string name;
    std::string key;
    ASSERT_TRUE(db->dbGetField(1, name, kCursor));
    ASSERT_TRUE(db->dbGetField(2, key, kCursor));
    EXPECT_EQ(key, SoundKey(name)) << name;
  }
  db->dbCloseQuery(kCursor);
  EXPECT_EQ(rows, static_cast<int>(std::size(kNames)));
}

TEST(SoundKeySqlTest, AnEqualKeySeeksTheNameKeyIndex) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  TempDir dir;
  auto db = test::MakePractice(dir, "plan");
  // SQLite uses an index on an expression only where the query repeats that expression, so the
  // condition is built by SoundKeySql itself and not written out here.
  const std::string sql = db->Prefixed("SELECT PAT_ID FROM %sPATIENT WHERE " + SoundKeySql("PAT_LNAME", false) +
                                       " = ? AND " + SoundKeySql("PAT_FNAME", false) + " = ?");
  const std::string plan = test::QueryPlan(*db, sql, {std::string("253"), std::string("5")});
  EXPECT_EQ(plan.rfind("SEARCH PATIENT USING INDEX", 0), 0u) << plan;
  // SQLite prints an indexed expression as <expr>. Both must be in the seek: with one alone, the
  // rows sharing a last name key would be read one by one.
  EXPECT_NE(plan.find("(<expr>=? AND <expr>=?)"), std::string::npos) << plan;
}

}  // namespace
}  // namespace tessel
