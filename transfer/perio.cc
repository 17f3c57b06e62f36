#include "transfer/perio.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "context/code_maps.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

// For a matched patient: the first active INTO perio row of each day and
// tooth under the INTO chart patient, read once for the patient and kept up
// as its rows are added, so that a row repeating one added before it is a
// duplicate too. (Chart patients hold some dozens of perio rows; a lookup of
// each row waited for INTO once a row.)
class PerioRowsOnFile {
 public:
  // Reads the rows of `chartPatient` the first time; none when INTO cannot
  // be read (the inserts that follow fail as it does).
  void ReadOnce(GenDB& into, int64_t chartPatient) {
    if (read_) return;
    read_ = true;
    if (!into.dbOpenQuery(into.Prefixed(lookup::kPerioRowsOnFile), cursor::kLookup, {chartPatient})) return;
    for (int rc = into.dbFetch(Fetch::First, cursor::kLookup); rc == 0;
         rc = into.dbFetch(Fetch::Next, cursor::kLookup)) {
      Note(into.dbGetLong(1, cursor::kLookup), into.dbGetLong(2, cursor::kLookup), into.dbGetLong(3, cursor::kLookup));
    }
    into.dbCloseQuery(cursor::kLookup);
  }
  // The row on file that `row` repeats: same day and tooth.
  std::optional<int64_t> Find(const Record& row) const {
    const auto found = first_.find({row.Long(col::PERIOP2_Day), row.Long(col::PERIOP2_Tooth)});
    if (found == first_.end()) return std::nullopt;
    return found->second;
  }
  void Added(const Record& row) {
    if (row.Long(col::PERIOP2_Status) == 0) Note(row.Id(), row.Long(col::PERIOP2_Day), row.Long(col::PERIOP2_Tooth));
  }

 private:
  void Note(int64_t id, int64_t day, int64_t tooth) {
    const auto [at, added] = first_.try_emplace({day, tooth}, id);
    if (!added && id < at->second) at->second = id;
  }
  bool read_ = false;
  std::map<std::pair<int64_t, int64_t>, int64_t> first_;  // (day, tooth) -> lowest number
};

std::string AddingLine(const MergeContext& ctx, int64_t fromNumber) {
  const Record& patient = ctx.CurPatient;
  return "ADDING PERIO " + std::to_string(fromNumber) + " " + patient.Text(col::PAT_LNAME) + "," +
         patient.Text(col::PAT_FNAME) + " " + patient.Text(col::PAT_OLDHSCNUM) + " " + patient.Text(col::PAT_CHARTNO) +
         " " + std::to_string(ctx.FromChartPatId) + " " + std::to_string(ctx.IntoChartPatId) + " ";
}

}  // namespace

void TransferPerio(MergeContext& ctx, bool matched) {
  if (ctx.IntoChartPatId == 0 || ctx.FromChartPatId == 0) return;
  PerioRowsOnFile onFile;
  ForEachFromChartRow(
      ctx, cursor::kRows, Kind::Perio, chart_query::kPerio, {int64_t{ctx.FromChartPatId}}, [&](Record& row) {
        const int64_t fromNumber = row.Id();
        row.Set(col::PERIOP2_PID, ctx.IntoChartPatId);
        row.Set(col::PERIOP2_ProvId, MapProvider(ctx, static_cast<long>(row.Long(col::PERIOP2_ProvId))));
        if (matched) {
          onFile.ReadOnce(*ctx.IntoDb, ctx.IntoChartPatId);
          if (const std::optional<int64_t> found = onFile.Find(row)) {
            LogDuplicate(ctx, Kind::Perio,
                         "*** DUP PERIO: " + std::to_string(*found) + " " + std::to_string(row.Long(col::PERIOP2_Day)) +
                             " " + std::to_string(row.Long(col::PERIOP2_Tooth)));
            return;
          }
        }
        if (ctx.ReportInfo) {
          ctx.WriteLog(AddingLine(ctx, fromNumber), nullptr);
          LeftOut(ctx, Kind::Perio);  // listed, not written
          return;
        }
        // A failure is logged.
        if (InsertChartRecord(ctx, ctx.PerioTable, row, std::to_string(fromNumber))) onFile.Added(row);
      });
}

void MergePerio(MergeContext& ctx, bool matched) {
  if (ctx.IntoChartPatId != 0 && ctx.FromChartPatId != 0) TransferPerio(ctx, matched);
}

}  // namespace tessel
