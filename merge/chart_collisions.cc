/*
 * Predicts which chart numbers would end up on more than one INTO patient. The FROM patients are
 * read first and grouped by the number they would carry; the INTO patients are then matched
 * against those groups. Groups with at least two patients become the result, so both reads must
 * succeed before anything is reported.
 */
#include "merge/chart_collisions.h"

#include <map>

#include "merge/chart_numbers.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// Calls take(id, chart number) for each row of `sql`; false with *error on
// failure.
template <typename Take>
bool ForEachChartNumber(GenDB& db, const std::string& sql, Take take, std::string* error) {
  if (!db.dbOpenQuery(sql, cursor::kRows)) {
    *error = "Cannot read the chart numbers of " + db.Location() + ": " + db.LastError();
    return false;
  }
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    std::string chart;
    db.dbGetField(2, chart, cursor::kRows);
    take(db.dbGetLong(1, cursor::kRows), chart);
  }
  db.dbCloseQuery(cursor::kRows);
  // Fetching stops at the last row and on a failure alike. By then `take` may have seen part of
  // the rows, so the caller must drop what it gathered when this returns false.
  if (db.Broken()) {
    *error = "Cannot read the chart numbers of " + db.Location() + ": " + db.LastError();
    return false;
  }
  return true;
}

std::string IdList(const std::vector<int64_t>& ids) {
  std::string text;
  for (int64_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

}  // namespace

bool FindChartCollisions(MergeContext& ctx, std::vector<ChartCollision>* collisions, std::string* error) {
  collisions->clear();
  if (ctx.ChartMode != 0 && ctx.ChartMode != 2) return true;
  std::map<std::string, ChartCollision> byNumber;
  // The FROM patients the merge reaches: active, in an active account.
  const std::string fromSql = ctx.FromDb->Prefixed(
      "SELECT p.PAT_ID, p.PAT_CHARTNO FROM %sPATIENT p JOIN %sACCOUNT a ON a.ACC_ID = p.PAT_ACCID WHERE "
      "p.PAT_DELETE_DATE <= 0 AND a.ACC_DELETE_DATE = 0 AND a.ACC_SKIP = 0 ORDER BY p.PAT_ID");
  const bool fromRead = ForEachChartNumber(
      *ctx.FromDb, fromSql,
      [&](int64_t id, const std::string& chart) {
        // Patients without a chart number are not compared with one another.
        if (chart.empty()) return;
        // In ChartMode 0 with suffix A, "1234567890" and "1234567891" both become "123456789A" and
        // land in one entry.
        const std::string number = CarriedChartNumber(ctx, chart);
        ChartCollision& entry = byNumber[number];
        entry.number = number;
        entry.fromPatients.push_back(id);
      },
      error);
  if (!fromRead) return false;
  // INTO's patients, deleted ones too: their numbers are taken.
  const bool intoRead = ForEachChartNumber(
      *ctx.IntoDb, ctx.IntoDb->Prefixed("SELECT PAT_ID, PAT_CHARTNO FROM %sPATIENT ORDER BY PAT_ID"),
      [&](int64_t id, const std::string& chart) {
        // Only numbers a FROM patient would bring are looked up, so a number shared by INTO
        // patients alone is not listed.
        if (const auto found = byNumber.find(chart); found != byNumber.end()) found->second.intoPatients.push_back(id);
      },
      error);
  if (!intoRead) return false;
  for (auto& [number, entry] : byNumber) {
    // Each entry has at least one FROM patient: one FROM and no INTO is no collision, two FROM or
    // one of each is. The map's order gives the number order.
    if (entry.fromPatients.size() + entry.intoPatients.size() > 1) collisions->push_back(std::move(entry));
  }
  return true;
}

std::string DescribeCollision(const ChartCollision& collision) {
  std::string text = collision.number + " (FROM " + IdList(collision.fromPatients);
  if (!collision.intoPatients.empty()) text += "; INTO " + IdList(collision.intoPatients);
  return text + ")";
}

}  // namespace tessel
