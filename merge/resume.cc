/*
 * Keeps the run journal in INTO in step with a merge and lets a later run continue an interrupted
 * one. BeginJournalRun comes first: it sets or checks ctx.Start.runId, which the recording calls
 * use as their key, and starts following the run's rows in ctx.Rows. Accounts, rows and counters
 * are then recorded through ctx and ctx.Pending inside the caller's INTO transactions, and
 * FinishJournalRun sets the end state. Settings and answers travel as one "key=value" text,
 * written when the run starts and parsed again when it is resumed or compared.
 */
#include "merge/resume.h"

#include <map>
#include <string_view>

#include "context/run_rows.h"
#include "context/start_ids.h"
#include "merge/account_query.h"
#include "merge/run_undo.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr const char* kBookedDateKey = "ApptBookedDate";
constexpr std::string_view kAnswerKey = "Answer.";

// An unset flag is a zero char; it becomes an empty value, so the line reads "KeepFamily=" and no
// NUL gets into the text.
std::string Flag(char value) { return value == '\0' ? std::string() : std::string(1, value); }

std::string Chosen(const TaskFlags& tasks, Task task) { return tasks.Chosen(task) ? "Y" : "N"; }

}  // namespace

// Splits each line at its first '=', so a folder path that itself contains '=' keeps its whole
// value. When a key occurs twice, the later line wins.
std::map<std::string, std::string> SettingsLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line counts even without a newline after it; start then moves past the end of the
    // text and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return lines;
}

// Each value is written in one fixed text form, because SettingsDifferences compares the strings
// and not the settings behind them. A change of format here would show up as a difference against
// every run journaled before it.
std::string ResultSettings(const MergeContext& ctx) {
  std::vector<std::pair<std::string, std::string>> settings = {
      {"Tier1", Chosen(ctx.Tasks, Task::Tier1)},
      {"Tier2", Chosen(ctx.Tasks, Task::Tier2)},
      {"Tier3", Chosen(ctx.Tasks, Task::Tier3)},
      {"ChartMode", std::to_string(ctx.ChartMode)},
      {"ChartSuffix", Flag(ctx.ChartSuffix)},
      {"MergePatients", Flag(ctx.MergePatients)},
      {"KeepFamily", Flag(ctx.KeepFamily)},
      {"CheckAccuracy", std::to_string(ctx.CheckAccuracy)},
      {"Threshold", std::to_string(ctx.Threshold)},
      {"MergeInsurance", Flag(ctx.MergeInsurance)},
      {"AddPolicy", Flag(ctx.AddPolicy)},
      {"AddAlerts", ctx.AddAlerts ? "1" : "0"},
      {"ApptStatus", Flag(ctx.ApptStatus)},
      {"ApptAddBooked", Flag(ctx.ApptAddBooked)},
      {kBookedDateKey, std::to_string(ctx.ApptBookedDate)},
      {"AccId", std::to_string(ReadAccId(ctx.IniPath))},
      {"MergeFromDir", ctx.MergeFromDir},
      {"FromDocumentDir", ctx.FromDocumentDir},
      {"IntoDocumentDir", ctx.IntoDocumentDir},
  };
  std::string prodMap;
  for (const ProdMapEntry& entry : ctx.ProdMap) {
    // The first entry with an empty `from` ends the map, and entries after it are not written. Two
    // entries D1 to D2 and D3 to D4 give "D1>D2,D3>D4".
    if (entry.from.empty()) break;
    prodMap += (prodMap.empty() ? "" : ",") + entry.from + ">" + entry.to;
  }
  settings.emplace_back("PRODMAP", prodMap);
  std::string chairMap;
  for (const ChairMapEntry& entry : ctx.ChairMap) {
    // Here a zero `to` marks the end, not a zero `from`: a chair numbered 0 can still be mapped,
    // as in "0>3,1>5".
    if (entry.to == 0) break;
    chairMap += (chairMap.empty() ? "" : ",") + std::to_string(entry.from) + ">" + std::to_string(entry.to);
  }
  settings.emplace_back("CHAIRMAP", chairMap);

  std::string text;
  // Escaping keeps a newline inside a value from ending its line early, which would make
  // SettingsLines lose the rest or read it as another key.
  for (const auto& [key, value] : settings) text += key + "=" + EscapeControlChars(value) + "\n";
  return text;
}

// Walks the keys of today's settings only, so lines that just the journal has, such as the
// answers, are not reported. Both sides are escaped text, so they compare like with like.
std::vector<std::string> SettingsDifferences(const std::string& journalSettings, const MergeContext& ctx) {
  const auto then = SettingsLines(journalSettings);
  const auto now = SettingsLines(ResultSettings(ctx));
  std::vector<std::string> differences;
  for (const auto& [key, value] : now) {
    if (key == kBookedDateKey) continue;
    const auto found = then.find(key);
    // A key the journaled text lacks counts as different even when its value is empty now, since
    // "(not set)" never equals an empty string.
    const std::string before = found == then.end() ? "(not set)" : found->second;
    if (before != value) differences.push_back(key + " " + before + " (now " + value + ")");
  }
  return differences;
}

std::string AnswerLines(const std::map<std::string, bool>& answers) {
  std::string text;
  for (const auto& [question, yes] : answers) {
    text += std::string(kAnswerKey) + question + "=" + (yes ? "Y" : "N") + "\n";
  }
  return text;
}

std::map<std::string, bool> JournaledAnswers(const std::string& journalSettings) {
  std::map<std::string, bool> answers;
  for (const auto& [key, value] : SettingsLines(journalSettings)) {
    // Only "Y" reads as yes; another value, an empty one included, reads as no.
    if (key.starts_with(kAnswerKey)) answers[key.substr(kAnswerKey.size())] = value == "Y";
  }
  return answers;
}

void TakeOverSettings(const std::string& journalSettings, MergeContext& ctx) {
  const auto then = SettingsLines(journalSettings);
  const auto found = then.find(kBookedDateKey);
  // Without a journaled date, ctx keeps the one it already has.
  if (found != then.end()) ctx.ApptBookedDate = ParseLeadingLong(found->second);
}

namespace {

// Every practice table's largest id and row count, as INTO stands.
bool ReadMarks(MergeContext& ctx, TableMarks* marks, std::string* failure) {
  std::string state;
  std::string error;
  if (!ReadTableState(*ctx.IntoDb, &state, &error)) {
    *failure = error;
    return false;
  }
  *marks = DecodeTableMarks(state);
  return true;
}

// From here on the run's rows are followed for the journal; its start (or
// resume) goes in with its first transaction, with INTO's marks now (`known`
// when just read) and the chart sites written for the run.
bool FollowRunRows(MergeRun& run, const StartIds& start, std::set<RowKey> imaged, const TableMarks* known = nullptr) {
  MergeContext& ctx = run.ctx;
  TableMarks marks;
  if (known) {
    marks = *known;
  } else if (!ReadMarks(ctx, &marks, &run.failure)) {
    return false;
  }
  ctx.Rows.Start(ctx.Start.runId, start, std::move(marks), std::move(imaged), ctx.WrittenSites);
  return true;
}

// --restart: the interrupted run is taken back first, so that the new run
// merges each account once.
bool UndoReplacedRun(MergeRun& run, RunJournal& journal) {
  MergeContext& ctx = run.ctx;
  const std::optional<JournalRun> replaced = journal.Run(ctx.Start.replacesRunId);
  if (!replaced) {
    run.failure = "the run journal of " + ctx.IntoDb->Location() + " has no run " +
                  std::to_string(ctx.Start.replacesRunId) + " to take back";
    return false;
  }
  // A run that is already undone needs no second undo, so the new run may simply start.
  if (!CanUndo(*replaced)) return true;
  // A refused undo stops the new run just as a failed one does: starting over rows still in INTO
  // would merge those accounts twice.
  const UndoResult undone = UndoRun(ctx, *replaced);
  if (undone.outcome == UndoResult::Outcome::Undone) return true;
  run.failure = "The interrupted merge that started " + replaced->started + " could not be taken back: " +
                undone.message;
  return false;
}

}  // namespace

bool BeginJournalRun(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  RunJournal journal(*ctx.IntoDb);
  std::string error;
  if (!journal.Ensure(&error)) {
    run.failure = error;
    return false;
  }
  if (ctx.Start.resume) {
    const std::optional<JournalRun> earlier = journal.Run(ctx.Start.runId);
    if (!earlier) {
      run.failure = "the run journal of " + ctx.IntoDb->Location() + " has no run " +
                    std::to_string(ctx.Start.runId) + " to resume";
      return false;
    }
    // CommittedAccounts has no error result of its own, so a failed read is looked for in Broken()
    // on the next line. Taking a short list as complete would merge accounts again.
    run.committed = journal.CommittedAccounts(ctx.Start.runId);
    if (ctx.IntoDb->Broken() || !journal.Resume(ctx.Start.runId)) {
      run.failure = "Cannot write the run journal of " + ctx.IntoDb->Location() + ": " + ctx.IntoDb->LastError();
      return false;
    }
    // An answer given only now, to a question its first part was not asked,
    // holds for a later resume as well.
    const std::map<std::string, bool> journaled = JournaledAnswers(earlier->settings);
    // Answers the journal already holds keep their first value. With "Answer.a=Y" journaled and
    // a=N, b=Y given now, only b=Y is added.
    std::map<std::string, bool> added;
    for (const auto& [question, yes] : ctx.Start.answers) {
      if (!journaled.contains(question)) added[question] = yes;
    }
    if (!added.empty() && !journal.SetSettings(ctx.Start.runId, earlier->settings + AnswerLines(added))) {
      run.failure = "Cannot write the run journal of " + ctx.IntoDb->Location() + ": " + ctx.IntoDb->LastError();
      return false;
    }
    // These counters were journaled in the same transaction as the work they count, so an account
    // that was rolled back is not in them.
    ctx.Counters = DecodeRunCounters(earlier->counters);
    // The same chart-number file as the run's first part, also on another day.
    if (!ctx.Preview && !earlier->chartFile.empty() && earlier->chartFile != ctx.ChartNoFile.path() &&
        !ctx.ChartNoFile.Open(earlier->chartFile)) {
      run.failure = ctx.ChartNoFile.Failure();
      return false;
    }
    ctx.WriteLog("RESUME Merge : " + std::to_string(run.committed.size()) +
                     " ACCOUNTS ALREADY MERGED BY THE RUN STARTED " + earlier->started,
                 nullptr);
    // Rows whose earlier state the journal already holds. An undo must restore them as they were
    // before the run, not as its first part left them.
    std::set<RowKey> imaged;
    for (const JournalBeforeImage& before : journal.BeforeImages(ctx.Start.runId)) {
      imaged.insert({before.kind, before.rowId});
    }
    // The start ids stay those of the first part, because an undo takes rows with larger ids as
    // added by the run, and that must cover both parts. The marks are read afresh.
    return FollowRunRows(run, DecodeStartIds(earlier->startIds), std::move(imaged));
  }

  // The undo comes before the marks are read, so that the new run's start ids do not count rows
  // that are about to be deleted.
  if (ctx.Start.replacesRunId > 0 && !UndoReplacedRun(run, journal)) return false;
  TableMarks marks;
  if (!ReadMarks(ctx, &marks, &run.failure)) return false;
  StartIds ids;
  // With a largest id of 500 at the start, row 501 is the first that an undo treats as added by
  // this run.
  for (const auto& [kind, mark] : marks) ids[kind] = mark.maxId;
  JournalRun started;
  started.from = ctx.Start.from;
  started.settings = (ctx.Start.settings.empty() ? ResultSettings(ctx) : ctx.Start.settings) +
                     AnswerLines(ctx.Start.answers);
  started.startIds = EncodeStartIds(ids);
  started.chartFile = ctx.ChartNoFile.path();
  started.backup = ctx.Start.backup;
  JournalBackup backup{0, ctx.Start.backup, ctx.Start.backupSize, ctx.Start.backupChecksum, ctx.Start.backupPractice,
                       RealPath(ctx.WorkDir)};
  // An id of 0 means that no run was recorded; RecordCountersInJournal and FinishJournalRun rely
  // on the same meaning.
  ctx.Start.runId = journal.Start(started, ctx.Start.backup.empty() ? nullptr : &backup);
  if (ctx.Start.runId == 0) {
    run.failure = "Cannot write the run journal of " + ctx.IntoDb->Location() + ": " + ctx.IntoDb->LastError();
    return false;
  }
  return FollowRunRows(run, ids, {}, &marks);
}

bool RecordRowsInJournal(MergeRun& run) {
  std::string error;
  if (run.ctx.Rows.RecordCommit(*run.ctx.IntoDb, run.ctx.Pending, &error)) return true;
  run.failure = error;
  return false;
}

namespace {

// The account's FROM patients for the journal: those it moved, then those
// whose records were counted without being moved.
std::vector<JournalPatient> AccountPatients(const MergeRun& run) {
  const MergeContext& ctx = run.ctx;
  // A copy, because the loops below move tallies out and erase them while ctx.Counters must stay
  // whole.
  std::map<int64_t, std::map<Kind, KindTally>> tallies = ctx.Counters.accountByPatient;
  std::vector<JournalPatient> patients;
  for (const MovedMember& member : run.account.moved) {
    JournalPatient patient{ctx.CurAccount.Id(), member.fromId,         member.intoId,          member.matched,
                           member.fromChartPatId, member.intoChartPatId, member.intoAccountId, {}};
    if (const auto found = tallies.find(member.fromId); found != tallies.end()) {
      patient.tallies = std::move(found->second);
      // Erasing what a moved patient has taken leaves just the patients that were counted but not
      // moved for the second loop.
      tallies.erase(found);
    }
    patients.push_back(std::move(patient));
  }
  // These patients get only their FROM ids and tallies; the INTO fields keep their defaults.
  for (auto& [fromId, kinds] : tallies) {
    JournalPatient patient;
    patient.fromAccountId = ctx.CurAccount.Id();
    patient.fromPatientId = fromId;
    patient.tallies = std::move(kinds);
    patients.push_back(std::move(patient));
  }
  return patients;
}

}  // namespace

bool RecordAccountInJournal(MergeRun& run, const PendingCommit::Mark& since) {
  MergeContext& ctx = run.ctx;
  RunJournal journal(*ctx.IntoDb);
  const auto& pending = ctx.Pending;
  // `since` holds the list sizes from before this account. With 3 chart lines then and 5 now, the
  // fourth and fifth are recorded; the lists must not have shrunk in between.
  const std::vector<ChartLine> lines(pending.chartLines.begin() + static_cast<std::ptrdiff_t>(since.chartLines),
                                     pending.chartLines.end());
  const std::vector<JournalFile> files(pending.files.begin() + static_cast<std::ptrdiff_t>(since.files),
                                       pending.files.end());
  // Both writes belong to the caller's transaction, so if the second fails the caller has to roll
  // back to drop the first. run.failure is not set here.
  return journal.RecordAccount(ctx.Start.runId, ctx.CurAccount.Id(), lines, files, EncodeRunCounters(ctx.Counters)) &&
         journal.RecordPatients(ctx.Start.runId, AccountPatients(run));
}

bool RecordCountersInJournal(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  // Without a journaled run there is nothing to update, and that counts as success.
  if (ctx.Start.runId == 0) return true;
  RunJournal journal(*ctx.IntoDb);
  return journal.SetCounters(ctx.Start.runId, EncodeRunCounters(ctx.Counters));
}

bool FinishJournalRun(MergeRun& run, const char* state) {
  MergeContext& ctx = run.ctx;
  if (ctx.Start.runId == 0) return true;
  RunJournal journal(*ctx.IntoDb);
  if (journal.Finish(ctx.Start.runId, state)) return true;
  run.failure = "Cannot write the run journal of " + ctx.IntoDb->Location() + ": " + ctx.IntoDb->LastError();
  return false;
}

}  // namespace tessel
