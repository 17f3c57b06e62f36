/*
 * Lets SQLite itself judge the escaping helpers: escaped text is placed in a real query and must
 * come back, or match, as the original. Each query runs on a fresh in-memory database, so no state
 * passes between cases.
 */
#include "platform/util/sql_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace tessel {
namespace {

// Runs a one-value query on an in-memory database and returns the value.
std::string QueryText(const std::string& sql, const std::string& bound = "",
                      const std::string& bound2 = "") {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // Stays in place when the statement does not compile or gives no row, so broken quoting shows up
  // as a mismatch.
  std::string result = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    const int count = sqlite3_bind_parameter_count(statement);
    // The explicit size keeps the whole string, and SQLITE_TRANSIENT makes SQLite take its own
    // copy.
    if (count >= 1) sqlite3_bind_text(statement, 1, bound.c_str(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    if (count >= 2) sqlite3_bind_text(statement, 2, bound2.c_str(), static_cast<int>(bound2.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
  }
  // Finalizing comes before closing, since sqlite3_close refuses while a statement is open. A null
  // statement is allowed here.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

TEST(SqlTextTest, EscapedTextIsTheSameLiteral) {
  const std::string cases[] = {"O'Brien", "''", "'", "", "no quotes", "back\\slash '%_",
                               "'; DROP TABLE PATIENT; --", "\xC3\x87" "a'"};
  for (const std::string& original : cases) {
    // HandleSpecialChars changes its argument in place, so the original is kept for comparison.
    std::string text = original;
    HandleSpecialChars(text);
    EXPECT_EQ(QueryText("SELECT '" + text + "'"), original) << text;
    EXPECT_EQ(QueryText("SELECT '" + text + "' = ?", original), "1") << text;
  }
  std::string text = "O'Brien's";
  HandleSpecialChars(text);
  EXPECT_EQ(text, "O''Brien''s");
}

TEST(SqlTextTest, LikePatternMatchesItselfLiterally) {
  EXPECT_EQ(EscapeLikePattern("50%_off\\"), "50\\%\\_off\\\\");
  EXPECT_EQ(EscapeLikePattern("plain"), "plain");
  const std::string like = "SELECT ? LIKE ? ESCAPE '\\'";
  // The % added after escaping is the only wildcard.
  const std::string prefix = EscapeLikePattern("50%_off\\") + "%";
  EXPECT_EQ(QueryText(like, "50%_off\\ today", prefix), "1");
  // Without escaping, % would match this "a", and _ the "x" in the next case.
  EXPECT_EQ(QueryText(like, "50a_off\\ today", prefix), "0");
  EXPECT_EQ(QueryText(like, "50%xoff\\ today", prefix), "0");
  EXPECT_EQ(QueryText(like, "50%_off/ today", prefix), "0");
}

}  // namespace
}  // namespace tessel
