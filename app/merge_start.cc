#include "app/merge_start.h"

#include <filesystem>
#include <system_error>

#include "app/merge_traces.h"
#include "app/practice_fingerprint.h"
#include "app/practice_title.h"
#include "context/chart_file_completion.h"
#include "context/practice_identity.h"
#include "context/run_journal.h"
#include "merge/resume.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// The day of a journal time stamp ("2026-01-05 14:02:11" gives "2026-01-05").
std::string Day(const std::string& stamp) { return stamp.substr(0, 10); }

std::string Accounts(long n) { return std::to_string(n) + (n == 1 ? " account" : " accounts"); }

// Gives the text that tells one database from another. For PostgreSQL the server is asked for its
// current database and schema, and Location() stands in if the query or fetch fails. Other
// engines' locations are treated as file paths and made canonical, so that two spellings of one
// existing path, such as a symbolic link and its target, give the same text.
std::string Place(GenDB& db) {
  if (db.Engine() == "postgresql") {
    std::string where = db.Location();
    if (db.dbOpenQuery("SELECT current_database(), current_schema()", cursor::kRows) &&
        db.dbFetch(Fetch::First, cursor::kRows) == 0) {
      std::string database, schema;
      db.dbGetField(1, database, cursor::kRows);
      db.dbGetField(2, schema, cursor::kRows);
      where = "postgresql:" + database + "/" + schema;
    }
    db.dbCloseQuery(cursor::kRows);
    return where;
  }
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(db.Location(), ec);
  return ec ? db.Location() : real.string();
}

// Completes the chart-number file of the interrupted run `last` from the
// lines of every run the journal has that wrote it. False after telling the
// operator when the file cannot be written.
bool CompleteChartFile(MergeContext& ctx, RunJournal& journal, const JournalRun& last) {
  if (ctx.Preview || last.chartFile.empty()) return true;
  long added = 0, removed = 0;
  std::string error;
  bool completed =
      CompleteChartNumberFile(last.chartFile, journal.ChartLinesOfFile(last.chartFile), &added, &removed, &error);
  // The day's file, open already, was replaced by its completed self.
  if (completed && ctx.ChartNoFile.is_open() && ctx.ChartNoFile.path() == last.chartFile &&
      !ctx.ChartNoFile.Open(last.chartFile)) {
    completed = false;
    error = ctx.ChartNoFile.Failure();
  }
  if (!completed) {
    ctx.WriteLog("*** CHART NUMBERS : " + error, nullptr);
    ctx.Op.Fail("The chart numbers of the merge that started on " + Day(last.started) +
                    " could not be completed: " + error,
                "");
    return false;
  }
  if (added > 0) {
    ctx.WriteLog("CHART NUMBERS : " + std::to_string(added) + " LINES OF THE RUN STARTED " + last.started +
                     " ADDED TO " + last.chartFile,
                 nullptr);
  }
  if (removed > 0) {
    ctx.WriteLog("CHART NUMBERS : " + std::to_string(removed) + " LINES THE JOURNAL DOES NOT HOLD REMOVED FROM " +
                     last.chartFile,
                 nullptr);
  }
  return true;
}

// Resumes `last` when the settings that shape the result are the same.
StartDecision Resume(MergeContext& ctx, const StartAnswers& answers, const JournalRun& last) {
  const std::vector<std::string> differences = SettingsDifferences(last.settings, ctx);
  if (!differences.empty()) {
    std::string list;
    for (const std::string& difference : differences) list += (list.empty() ? "" : ", ") + difference;
    ctx.WriteLog("*** NOT RESUMED : THE SETTINGS DIFFER: " + list, nullptr);
    ctx.Op.Fail("The settings differ from those of the merge that started on " + Day(last.started) + ": " + list +
                    ".",
                "",
                answers.fromCommandLine
                    ? "Put them back to resume it, or give --restart to merge it again from the first account."
                    : "Put them back in TESSEL.ini (and tick the same tiers) to resume it.");
    return StartDecision::Refused;
  }
  TakeOverSettings(last.settings, ctx);
  ctx.Start.answers = JournaledAnswers(last.settings);
  ctx.Start.resume = true;
  ctx.Start.runId = last.id;
  ctx.Start.backup = last.backup;
  return StartDecision::Go;
}

// A practice merged before: the window asks `question`, the batch merges it
// again only with --again. The log names `before`, with `detail` when it is
// merged again.
StartDecision MergeAgainOrNot(MergeContext& ctx, const StartAnswers& answers, const std::string& question,
                              const std::string& before, const std::string& detail) {
  if (answers.fromCommandLine) {
    if (answers.resume) {
      ctx.Op.Fail("There is no interrupted merge of this practice into INTO to resume.", "", question);
      return StartDecision::Refused;
    }
    if (!answers.again) {
      ctx.Op.Fail(question, "", "Not merged again: give --again to merge it a second time.");
      return StartDecision::Refused;
    }
  } else if (!ctx.Op.Ask(question)) {
    ctx.WriteLog("*** " + before + " : NOT MERGED AGAIN", nullptr);
    return StartDecision::Declined;
  }
  ctx.WriteLog("*** " + before + detail + " : MERGED AGAIN", nullptr);
  return StartDecision::Go;
}

// The journal knows no run of this FROM practice: most of its patients in
// INTO already (their traces) say it was merged all the same, by a run the
// journal names under another practice or has lost.
StartDecision MergedBeforeByItsTraces(MergeContext& ctx, const StartAnswers& answers, RunJournal& journal) {
  const MergeTraces traces = FindMergeTraces(ctx);
  if (!traces.MostlyMerged()) return StartDecision::Go;
  std::string by = "an earlier merge";
  if (const std::optional<JournalRun> run = journal.RunThatAddedPatient(traces.lastIntoPatient)) {
    by = "the merge that started on " + Day(run->started) + " (" + Accounts(run->accounts) + ")";
  }
  const std::string share = std::to_string(traces.traced) + " of " + std::to_string(traces.checked);
  return MergeAgainOrNot(ctx, answers,
                         "This practice was already merged into INTO: " + share +
                             " of its patients checked were added by " + by + ". Merge it again?",
                         "MERGED BEFORE: " + share + " PATIENTS CHECKED ARE IN INTO", "");
}

StartDecision Restart(MergeContext& ctx, const JournalRun& last) {
  ctx.WriteLog("RESTART Merge : THE RUN STARTED " + last.started + " (" + Accounts(last.accounts) +
                   ") IS MERGED AGAIN FROM THE FIRST ACCOUNT",
               nullptr);
  ctx.Start.replacesRunId = last.id;
  return StartDecision::Go;
}

}  // namespace

std::string FromPracticeIdentity(GenDB& from) {
  return PracticeIdentity(ContentFingerprint(from), PracticeTitle(&from), Place(from), from.dbTablePrefix());
}

StartDecision DecideMergeStart(MergeContext& ctx, const StartAnswers& answers) {
  ctx.Start = MergeStart{};
  ctx.Start.from = FromPracticeIdentity(*ctx.FromDb);
  // Before the checks' questions may change one of them.
  ctx.Start.settings = ResultSettings(ctx);
  RunJournal journal(*ctx.IntoDb);
  const std::optional<JournalRun> last = journal.LastRun(ctx.Start.from);
  if (last && last->state == kRunUndoing) {
    ctx.Op.Fail("The undo of the merge of this practice into INTO that started on " + Day(last->started) +
                    " did not finish.",
                "", "Run tessel --batch --undo again to finish it.");
    return StartDecision::Refused;
  }
  // A run taken back left nothing of itself in INTO.
  if (!last || last->state == kRunUndone) {
    if (answers.fromCommandLine && answers.resume) {
      ctx.Op.Fail("There is no interrupted merge of this practice into INTO to resume.", "");
      return StartDecision::Refused;
    }
    return MergedBeforeByItsTraces(ctx, answers, journal);
  }

  if (last->state == kRunCompleted) {
    const std::string when = Day(last->ended.empty() ? last->started : last->ended);
    return MergeAgainOrNot(ctx, answers,
                           "This practice was already merged into INTO on " + when + " (" + Accounts(last->accounts) +
                               "). Merge it again?",
                           "MERGED BEFORE ON " + when, " (" + Accounts(last->accounts) + ")");
  }

  // Killed, stopped or cancelled: INTO holds the accounts the journal names.
  if (!CompleteChartFile(ctx, journal, *last)) return StartDecision::Refused;
  const std::string interrupted = "The merge of this practice into INTO that started on " + Day(last->started) +
                                  " did not complete (" + Accounts(last->accounts) + " merged).";
  if (answers.fromCommandLine) {
    if (answers.resume) return Resume(ctx, answers, *last);
    if (answers.restart) return Restart(ctx, *last);
    ctx.Op.Fail(interrupted, "", "Give --resume to finish it, or --restart to merge it again from the first account.");
    return StartDecision::Refused;
  }
  if (ctx.Op.Ask(interrupted + " Resume it?")) return Resume(ctx, answers, *last);
  if (ctx.Op.Ask("Merge this practice again from the first account? The " + Accounts(last->accounts) +
                 " already merged would be taken back first.")) {
    return Restart(ctx, *last);
  }
  ctx.WriteLog("*** INTERRUPTED RUN STARTED " + last->started + " : NEITHER RESUMED NOR MERGED AGAIN", nullptr);
  return StartDecision::Declined;
}

}  // namespace tessel
