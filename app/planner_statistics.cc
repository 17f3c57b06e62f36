/*
 * Decides whether a run may write INTO, and refreshes the planner statistics of both databases
 * table by table. For each database the stale tables are found first and split into those this
 * login may analyze and those it may not; the former are analyzed, the latter only logged.
 * Failures end in the run log and are not returned, so a caller cannot tell them from success.
 */
#include "app/planner_statistics.h"

#include <string>
#include <vector>

#include "platform/records/kinds.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

std::string Listed(const std::vector<std::string>& tables) {
  std::string list;
  for (const std::string& table : tables) list += (list.empty() ? "" : ", ") + table;
  return list;
}

void BringUpToDate(MergeContext& ctx, GenDB& db, const char* side, const std::vector<std::string>& tables) {
  const std::string mark = "*** " + std::string(side) + " : PLANNER STATISTICS : ";
  GenDB::StaleStatistics stale;
  if (!db.FindStaleStatistics(tables, &stale)) {
    ctx.WriteLog(mark + EscapeControlChars(db.LastError()), nullptr);
    return;
  }
  // A failure here does not return: the tables this login may not analyze are still reported
  // below.
  if (!db.AnalyzeTables(stale.analyzable)) {
    ctx.WriteLog(mark + EscapeControlChars(db.LastError()) + "; the database owner can run: ANALYZE " +
                     Listed(stale.analyzable),
                 nullptr);
  }
  if (!stale.notAllowed.empty()) {
    ctx.WriteLog(mark + "none or stale for " + Listed(stale.notAllowed) +
                     ", and this login may not gather them: lookups in them may read whole tables. "
                     "The database owner can run: ANALYZE " + Listed(stale.notAllowed),
                 nullptr);
  }
}

}  // namespace

bool RunMayWriteInto(const MergeContext& ctx) {
  if (ctx.Preview) return false;
  // ReportInfo holds back only the repairs: RunFix with ReportInfo gives false, but the same pair
  // with a tier or the files task gives true.
  const bool repairs = ctx.Tasks.Chosen(Task::RunFix) || ctx.Tasks.Chosen(Task::RunFix2);
  return ctx.Tasks.AnyTier() || ctx.Tasks.files || (repairs && !ctx.Tasks.Chosen(Task::ReportInfo));
}

void BringStatisticsUpToDate(MergeContext& ctx) {
  std::vector<std::string> tables;
  for (const TableDesc& table : AllTables()) tables.emplace_back(table.name);
  // INTO and FROM are handled independently, so a failure in one does not keep the other from
  // being brought up to date.
  BringUpToDate(ctx, *ctx.IntoDb, "INTO", tables);
  BringUpToDate(ctx, *ctx.FromDb, "FROM", tables);
}

}  // namespace tessel
