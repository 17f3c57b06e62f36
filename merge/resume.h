#pragma once
// The merge's part of the run journal: a run recorded when it starts, each
// account recorded in its own transaction, the run's end; and what a resumed
// run takes over from the run it continues (its committed accounts, its
// counters, its chart-number file, the settings it ran with).

#include <map>
#include <string>
#include <vector>

#include "context/run_journal.h"
#include "merge/merge_run.h"

namespace tessel {

// The settings that shape what a merge writes into INTO, one "key=value"
// line each (values with their control characters escaped): the tiers, the
// chart numbering, matching, insurance, appointments, AccId, the folders and
// the code maps of TESSEL.ini.
std::string ResultSettings(const MergeContext& ctx);
// A ResultSettings text as a map; a line without '=' is left out.
std::map<std::string, std::string> SettingsLines(const std::string& text);

// The settings of `journalSettings` (a ResultSettings text of an earlier run)
// that differ now, each as "<key> <then> (now <now>)". The appointment date
// ApptBookedDate is left out: a resumed run takes the run's own
// (TakeOverSettings).
std::vector<std::string> SettingsDifferences(const std::string& journalSettings, const MergeContext& ctx);
// Gives ctx what a resumed run takes over from its run's settings: the date
// of booked appointments, which defaults to the day the run started.
void TakeOverSettings(const std::string& journalSettings, MergeContext& ctx);

// The answers to the checks before the merge as lines of a settings text
// ("Answer.<question>=Y"), and back from a journaled settings text (lines of
// other keys left out). SettingsDifferences never compares them.
std::string AnswerLines(const std::map<std::string, bool>& answers);
std::map<std::string, bool> JournaledAnswers(const std::string& journalSettings);

// Before the merge writes anything of its own: makes the journal's tables
// where missing and records the run of ctx.Start: a new run (state running,
// INTO's start ids, ctx.Start.runId set; a run it replaces taken back first)
// with ctx.Start.settings (ResultSettings when not taken yet) and its
// answers, or the resume of ctx.Start.runId (the answers given only now
// added to its settings, its committed accounts into
// run.committed, its counters into ctx.Counters, its chart-number file
// opened for appending, and "RESUME ..." logged). False with run.failure.
[[nodiscard]] bool BeginJournalRun(MergeRun& run);

// Inside the account's INTO transaction, before its commit: the account in
// ctx.CurAccount with the chart-number lines and moved documents it added to
// ctx.Pending since `since`, and the counters after it. False when INTO
// refused the write.
[[nodiscard]] bool RecordAccountInJournal(MergeRun& run, const PendingCommit::Mark& since);

// Inside an INTO transaction of the run, just before its commit: the rows it
// added and changed (ctx.Rows). False with run.failure.
[[nodiscard]] bool RecordRowsInJournal(MergeRun& run);

// Inside the transaction that adds the producers: the counters after them,
// so that a run stopped before its first account keeps them too. False
// when INTO refused the write.
[[nodiscard]] bool RecordCountersInJournal(MergeRun& run);

// The run's end state (kRunCompleted, kRunStopped, kRunCancelled). False
// with run.failure when INTO refused the write.
[[nodiscard]] bool FinishJournalRun(MergeRun& run, const char* state);

}  // namespace tessel
