#include "context/record_writes.h"

#include <string>

#include "context/members.h"

namespace tessel {

namespace {

void LogNotWritten(MergeContext& ctx, Kind kind, std::string_view detail) {
  std::string what = Describe(kind).name;
  if (!detail.empty()) {
    what += ' ';
    what += detail;
  }
  LogRecordFailure(ctx, what);
  ++ctx.Counters.Of(kind).notWritten;
}

}  // namespace

bool AddRecord(MergeContext& ctx, RecordList& list, std::string_view detail) {
  if (!list.AddRec()) {
    LogNotWritten(ctx, list.kind(), detail);
    return false;
  }
  ++ctx.Counters.Of(list.kind()).added;
  return true;
}

bool InsertChartRecord(MergeContext& ctx, ChartTable& table, Record& rec, std::string_view detail) {
  if (!InsertedWithId(table.InsertRecord(rec), rec)) {
    LogNotWritten(ctx, table.kind(), detail);
    return false;
  }
  ++ctx.Counters.Of(table.kind()).added;
  return true;
}

void LogDuplicate(MergeContext& ctx, Kind kind, std::string_view line) {
  ctx.WriteLog(line, ctx.PatientPrefix());
  ++ctx.Counters.Of(kind).duplicates;
}

void LeftOut(MergeContext& ctx, Kind kind, long count) { ctx.Counters.Of(kind).leftOut += count; }

void LeftOutMembers(MergeContext& ctx, RecordList& owner, Kind member, Link link) {
  RecordList& members = owner.chain().List(member);
  EmptiedOnExit emptied(members);
  (void)Members(ctx, owner, member, link);
  LeftOut(ctx, member, static_cast<long>(members.Count()));
}

}  // namespace tessel
