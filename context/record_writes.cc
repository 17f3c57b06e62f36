#include "context/record_writes.h"

#include <algorithm>
#include <string>

#include "context/members.h"

namespace tessel {

namespace {

std::string What(Kind kind, std::string_view detail) {
  std::string what = Describe(kind).name;
  if (!detail.empty()) {
    what += ' ';
    what += detail;
  }
  return what;
}

// Counts `count` records of `kind` into `part` of the run's tally and of
// the current patient's.
void Count(MergeContext& ctx, Kind kind, long KindTally::*part, long count = 1) {
  ctx.Counters.Of(kind).*part += count;
  ctx.Counters.accountByPatient[ctx.CurPatient.Id()][kind].*part += count;
}

// A write INTO refused: logged with INTO's reason.
void LogRefused(MergeContext& ctx, Kind kind, std::string_view detail) {
  LogRecordFailure(ctx, What(kind, detail));
  Count(ctx, kind, &KindTally::notWritten);
}

}  // namespace

void LogNotWritten(MergeContext& ctx, Kind kind, std::string_view detail, std::string_view reason) {
  LogRecordFailure(ctx, What(kind, detail), reason);
  Count(ctx, kind, &KindTally::notWritten);
}

bool AddRecord(MergeContext& ctx, RecordList& list, std::string_view detail) {
  if (!list.AddRec()) {
    LogRefused(ctx, list.kind(), detail);
    return false;
  }
  Count(ctx, list.kind(), &KindTally::added);
  return true;
}

bool AddRecordUnder(MergeContext& ctx, RecordList& list, const std::vector<const RecordList*>& owners,
                    std::string_view detail) {
  for (const LinkDesc& link : AllLinks()) {
    if (link.member != list.kind()) continue;
    RecordList& owner = list.chain().List(link.owner);
    if (std::find(owners.begin(), owners.end(), &owner) == owners.end()) owner.DeleteList();
  }
  return AddRecord(ctx, list, detail);
}

bool InsertChartRecord(MergeContext& ctx, ChartTable& table, Record& rec, std::string_view detail) {
  if (!InsertedWithId(table.InsertRecord(rec), rec)) {
    LogRefused(ctx, table.kind(), detail);
    return false;
  }
  Count(ctx, table.kind(), &KindTally::added);
  return true;
}

void LogNotRead(MergeContext& ctx, Kind kind, int64_t id, std::string_view column) {
  if (!ctx.Counters.notRead.insert({kind, id}).second) return;
  const std::string message = std::string("*** NOT READ : ") + Describe(kind).name + " " + std::to_string(id) +
                              " : " + std::string(column) + " OUT OF RANGE";
  ctx.WriteLog(message, ctx.PatientPrefix());
  KeepForReport(ctx, message);  // the run report lists it with the records not written
  Count(ctx, kind, &KindTally::notWritten);
}

void LogDuplicate(MergeContext& ctx, Kind kind, std::string_view line) {
  ctx.WriteLog(line, ctx.PatientPrefix());
  Count(ctx, kind, &KindTally::duplicates);
}

void LeftOut(MergeContext& ctx, Kind kind, long count) { Count(ctx, kind, &KindTally::leftOut, count); }

void Merged(MergeContext& ctx, Kind kind) { Count(ctx, kind, &KindTally::merged); }

void Made(MergeContext& ctx, Kind kind) { Count(ctx, kind, &KindTally::made); }

void NotWrittenWithOwner(MergeContext& ctx, Kind kind, long count) {
  Count(ctx, kind, &KindTally::notWritten, count);
}

void LeaveFileBehind(MergeContext& ctx, Kind kind, const std::string& file, std::string reason) {
  LeftOut(ctx, kind);
  // Named by its FROM chart number, whether it came as a new patient or was
  // merged into one INTO held.
  const Record* fromPatient = ctx.FromPersInfo.GetItem(Item::Current);
  ctx.Counters.filesLeftBehind.Keep(
      {kind, fromPatient ? fromPatient->Text(col::PAT_CHARTNO) : ctx.PatientPrefix(), file, std::move(reason)});
}

void LeftOutMembers(MergeContext& ctx, RecordList& owner, Kind member, Link link) {
  RecordList& members = owner.chain().List(member);
  EmptiedOnExit emptied(members);
  (void)Members(ctx, owner, member, link);
  LeftOut(ctx, member, static_cast<long>(members.Count()));
}

bool BeforeChange(MergeContext& ctx, Kind kind, int64_t id) {
  return ctx.Rows.BeforeChange(*ctx.IntoDb, ctx.Pending, kind, id);
}

}  // namespace tessel
