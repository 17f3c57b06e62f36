/*
 * Puts records into INTO and books each outcome: an insert counts as added, a refused one is
 * logged and returned as false so that the caller can go on. FROM rows that cannot be read take a
 * second path, which logs a row once and counts the rows depending on it as left out. Tallies go
 * through CountFor, which raises the run's total and the patient's together; AddRecordUncounted
 * leaves that step to its caller.
 */
#include "context/record_writes.h"

#include <algorithm>
#include <string>

#include "context/members.h"
#include "platform/db/cursors.h"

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
  CountFor(ctx, ctx.CurPatient.Id(), kind, part, count);
}

// A write INTO refused: logged with INTO's reason.
void LogRefused(MergeContext& ctx, Kind kind, std::string_view detail) {
  LogRecordFailure(ctx, What(kind, detail));
  // Counted even when INTO is Broken(), where LogRecordFailure returns without writing a line.
  Count(ctx, kind, &KindTally::notWritten);
}

// The rows that follow a FROM claim, plan or treatment, which the run
// never looks at when that row cannot be read: "SELECT COUNT(*) ..." of the
// row's id (given twice).
struct FollowingRows {
  Kind owner;
  Kind member;
  const char* sql;
};

// Each query takes the id twice: where one use is enough, `? <> 0` consumes the second and makes
// id 0 count nothing. The two note queries of a plan split its notes between those on the plan
// itself (TNOT_TTRTID = 0) and those on its undeleted treatments.
constexpr FollowingRows kFollowingRows[] = {
    {Kind::Claim, Kind::ClaimTreatment,
     "SELECT COUNT(*) FROM %sCLMTRT WHERE CTRT_PCLMID = ? AND CTRT_DEL_DATE = 0 AND ? <> 0"},
    {Kind::Claim, Kind::PatientNote, "SELECT COUNT(*) FROM %sPATNOTE WHERE PNOT_PCLMID = ? AND ? <> 0"},
    {Kind::Claim, Kind::TreatmentNote,
     "SELECT COUNT(*) FROM %sTXNOTE n JOIN %sCLMTRT t ON t.CTRT_ID = n.TNOT_CTRTID WHERE t.CTRT_PCLMID = ? AND "
     "t.CTRT_DEL_DATE = 0 AND ? <> 0"},
    {Kind::TreatmentPlan, Kind::PlanTreatment,
     "SELECT COUNT(*) FROM %sTXPTRT WHERE TTRT_TXPID = ? AND TTRT_DEL_DATE = 0 AND ? <> 0"},
    {Kind::TreatmentPlan, Kind::TreatmentNote,
     "SELECT COUNT(*) FROM %sTXNOTE WHERE TNOT_PTXPID = ? AND TNOT_TTRTID = 0 AND ? <> 0"},
    {Kind::TreatmentPlan, Kind::TreatmentNote,
     "SELECT COUNT(*) FROM %sTXNOTE n JOIN %sTXPTRT t ON t.TTRT_ID = n.TNOT_TTRTID WHERE t.TTRT_TXPID = ? AND "
     "t.TTRT_DEL_DATE = 0 AND ? <> 0"},
    {Kind::ClaimTreatment, Kind::TreatmentNote,
     "SELECT COUNT(*) FROM %sTXNOTE WHERE TNOT_CTRTID = ? AND EXISTS (SELECT 1 FROM %sCLMTRT WHERE CTRT_ID = ? AND "
     "CTRT_DEL_DATE = 0)"},
    {Kind::PlanTreatment, Kind::TreatmentNote,
     "SELECT COUNT(*) FROM %sTXNOTE WHERE TNOT_TTRTID = ? AND EXISTS (SELECT 1 FROM %sTXPTRT WHERE TTRT_ID = ? AND "
     "TTRT_DEL_DATE = 0)"},
};

// Counts the rows that follow FROM row `id` of `kind`, which cannot be
// read, as left out with it.
void LeaveOutFollowingRows(MergeContext& ctx, Kind kind, int64_t id) {
  GenDB& from = *ctx.FromDb;
  for (const FollowingRows& following : kFollowingRows) {
    if (following.owner != kind) continue;
    if (!from.dbOpenQuery(from.Prefixed(following.sql), cursor::kLookup, {id, id})) continue;
    const long count =
        from.dbFetch(Fetch::First, cursor::kLookup) == 0 ? static_cast<long>(from.dbGetLong(1, cursor::kLookup)) : 0;
    from.dbCloseQuery(cursor::kLookup);
    if (count > 0) LeftOut(ctx, following.member, count);
  }
}

}  // namespace

// `part` picks the tally field by member pointer, so one function serves added, merged, leftOut
// and the others.
void CountFor(MergeContext& ctx, int64_t fromPatientId, Kind kind, long KindTally::*part, long count) {
  ctx.Counters.Of(kind).*part += count;
  ctx.Counters.accountByPatient[fromPatientId][kind].*part += count;
}

// A refusal is logged here but no tally is touched: `part` comes back naming the field, for a
// caller that counts later, for example with CountFor.
bool AddRecordUncounted(MergeContext& ctx, RecordList& list, long KindTally::** part, std::string_view detail) {
  if (!list.AddRec()) {
    LogRecordFailure(ctx, What(list.kind(), detail));
    *part = &KindTally::notWritten;
    return false;
  }
  *part = &KindTally::added;
  return true;
}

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
    // Lists are matched by address, so `owners` must point to lists of this same chain. The others
    // are deleted before the add, whether or not it then succeeds.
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

// A claim that cannot be read, with three undeleted treatments and one note on them, adds 1 to the
// claims' notWritten, 3 to ClaimTreatment's leftOut and 1 to TreatmentNote's.
void LogNotRead(MergeContext& ctx, Kind kind, int64_t id, std::string_view column) {
  // The key leaves out the column, so a second bad column or a second read of the same row adds
  // neither a line nor a count.
  if (!ctx.Counters.notRead.insert({kind, id}).second) return;
  const std::string message = std::string("*** NOT READ : ") + Describe(kind).name + " " + std::to_string(id) +
                              " : " + std::string(column) + " OUT OF RANGE";
  ctx.WriteLog(message, ctx.PatientPrefix());
  KeepForReport(ctx, message);  // the run report lists it with the records not written
  Count(ctx, kind, &KindTally::notWritten);
  LeaveOutFollowingRows(ctx, kind, id);
}

void LogDuplicate(MergeContext& ctx, Kind kind, std::string_view line) {
  ctx.WriteLog(line, ctx.PatientPrefix());
  Count(ctx, kind, &KindTally::duplicates);
}

void LeftOut(MergeContext& ctx, Kind kind, long count) { Count(ctx, kind, &KindTally::leftOut, count); }

void Merged(MergeContext& ctx, Kind kind) { Count(ctx, kind, &KindTally::merged); }

void Made(MergeContext& ctx, Kind kind) { Count(ctx, kind, &KindTally::made); }

// Only counts; unlike LogNotWritten it writes no log line.
void NotWrittenWithOwner(MergeContext& ctx, Kind kind, long count) {
  Count(ctx, kind, &KindTally::notWritten, count);
}

void LeaveFileBehind(MergeContext& ctx, Kind kind, const std::string& file, std::string reason) {
  LeftOut(ctx, kind);
  // Named by its FROM chart number, whether it came as a new patient or was
  // merged into one INTO held.
  const Record* fromPatient = ctx.FromPersInfo.GetItem(Item::Current);
  // Without a current FROM patient the entry takes the prefix that the log lines use.
  ctx.Counters.filesLeftBehind.Keep(
      {kind, fromPatient ? fromPatient->Text(col::PAT_CHARTNO) : ctx.PatientPrefix(), file, std::move(reason)});
}

void LeftOutMembers(MergeContext& ctx, RecordList& owner, Kind member, Link link) {
  RecordList& members = owner.chain().List(member);
  // Members leaves what it finds in the chain's list, so the count is taken there before `emptied`
  // goes out of scope and clears it.
  EmptiedOnExit emptied(members);
  (void)Members(ctx, owner, member, link);
  LeftOut(ctx, member, static_cast<long>(members.Count()));
}

// Call this before the update, while the row still has its old values; the change is noted in
// ctx.Pending, which does not outlive the transaction.
bool BeforeChange(MergeContext& ctx, Kind kind, int64_t id) {
  return ctx.Rows.BeforeChange(*ctx.IntoDb, ctx.Pending, kind, id);
}

}  // namespace tessel
