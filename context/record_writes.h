#pragma once
// Writing a moved patient's records to INTO, counted per kind: every
// transfer adds through these, so the run's tallies (added, duplicates, not
// written) are kept in one place and a failed record always has its log line.

#include <string_view>
#include <vector>

#include "context/merge_context.h"
#include "context/record_failure.h"
#include "platform/records/links.h"

namespace tessel {

// Adds the buffer of `list` (an INTO list) as a new record. True when it was
// added (it is then the list's current record) and counted. Otherwise logs
// "*** NOT WRITTEN : <TABLE>[ <detail>] : <reason>", counts the record as not
// written and returns false; the run goes on without it.
[[nodiscard]] bool AddRecord(MergeContext& ctx, RecordList& list, std::string_view detail = {});

// AddRecord, with the new record filed under the current records of `owners`
// only: every other list of the chain that owns records of its kind is
// emptied first, so nothing that an earlier step or patient left current (a
// claim, a plan, a recall) becomes an owner of the new record.
[[nodiscard]] bool AddRecordUnder(MergeContext& ctx, RecordList& list, const std::vector<const RecordList*>& owners,
                                  std::string_view detail = {});

// AddRecord for a record the caller counts itself (CountFor): *part is set
// to the part of the tally it belongs to (added, or not written with its log
// line), and nothing is counted.
[[nodiscard]] bool AddRecordUncounted(MergeContext& ctx, RecordList& list, long KindTally::** part,
                                      std::string_view detail = {});

// Counts `count` records of `kind` into `part` of the run's tally and of FROM
// patient `fromPatientId`'s: a record one patient's transfer reaches for
// another (a covered person's dependent link).
void CountFor(MergeContext& ctx, int64_t fromPatientId, Kind kind, long KindTally::*part, long count = 1);

// Inserts `rec` into an INTO chart table, likewise: true when the row is in
// under the number now held in its first column.
[[nodiscard]] bool InsertChartRecord(MergeContext& ctx, ChartTable& table, Record& rec,
                                     std::string_view detail = {});

// Before a row of INTO is changed in place: the run journal learns of it
// (RunRows::BeforeChange). False when the row cannot be read; the change
// must not be made then.
[[nodiscard]] bool BeforeChange(MergeContext& ctx, Kind kind, int64_t id);

// Logs "*** NOT WRITTEN : <TABLE>[ <detail>] : <reason>" for a FROM record of
// `kind` that INTO could not hold as it stands (a value out of its column's
// range...), and counts it as not written; the run goes on without it.
void LogNotWritten(MergeContext& ctx, Kind kind, std::string_view detail, std::string_view reason);

// Logs "*** NOT READ : <TABLE> <id> : <column> OUT OF RANGE" for a FROM row
// whose number `column` does not fit its field (the copy would hold another
// number) and counts it as not written: once per row for the run, however
// often it is read. What follows a claim, a plan or a treatment (its
// treatments and notes), never looked at then, is counted as left out.
void LogNotRead(MergeContext& ctx, Kind kind, int64_t id, std::string_view column);

// Logs `line` (a "*** DUP ..." line) with the current patient's chart number
// and counts a FROM record of `kind` left out as a duplicate of an INTO one.
void LogDuplicate(MergeContext& ctx, Kind kind, std::string_view line);

// Counts `count` FROM records of `kind` that the transfer leaves out by its
// own rule (an empty note, a booked appointment beyond the date limit...),
// so that the check after the merge finds every FROM row accounted for.
void LeftOut(MergeContext& ctx, Kind kind, long count = 1);

// Counts a FROM record of `kind` merged into a row INTO held (a matched
// patient's medical history).
void Merged(MergeContext& ctx, Kind kind);

// Counts a record of `kind` the run made itself, just added or logged as not
// written (a policy note): it has no FROM row.
void Made(MergeContext& ctx, Kind kind);

// Counts `count` FROM records of `kind` as not written: they go with an
// owner that could not be written.
void NotWrittenWithOwner(MergeContext& ctx, Kind kind, long count = 1);

// A document or photo (`kind`) of the current patient whose file stays where
// it is, for `reason`: counted as left out by rule and kept for the run
// report's list of what stayed behind.
void LeaveFileBehind(MergeContext& ctx, Kind kind, const std::string& file, std::string reason);

// Counts the records of kind `member` linked through `link` to the current
// record of `owner` (a FROM list) as left out: they go with an owner that is
// not copied. Leaves the member list empty.
void LeftOutMembers(MergeContext& ctx, RecordList& owner, Kind member, Link link);

}  // namespace tessel
