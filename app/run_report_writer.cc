/*
 * Turns the state a run leaves in its MergeContext into the report page saved under TesselLogs in
 * the working folder. WriteRunReportFile picks a free path, has CollectRunReport fill a
 * RunReportData, and hands that to WriteRunReport; the helpers before them each build one part of
 * it. Merge figures are read through MergeCounters, while the list of unwritten records comes from
 * ctx.Counters, which repair passes also add to. ctx.Facts decides which parts appear, so it must
 * be filled in before the report is collected. The context is const throughout: building the
 * report changes no run state.
 */
#include "app/run_report_writer.h"

#include <cstdio>
#include <filesystem>

#include "app/backup.h"
#include "app/command_line.h"
#include "app/practice_title.h"
#include "context/preview.h"
#include "context/run_journal.h"
#include "identity/review/possible_matches_file.h"
#include "merge/account_query.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

// What the office calls the rows of a table.
const char* KindWords(Kind kind) {
  // Searched from the top, so the order of the entries has no effect on the result. Built once, on
  // the first call; the labels are string literals, so the returned pointers stay good for the
  // whole program.
  static const std::pair<Kind, const char*> kLabels[] = {
      {Kind::Account, "Accounts"},
      {Kind::Patient, "Patients"},
      {Kind::PatientEmployer, "Patient employers"},
      {Kind::FamilyInsurance, "Family insurance"},
      {Kind::Dependent, "Coverage"},
      {Kind::Medical, "Medical history"},
      {Kind::Recall, "Recalls"},
      {Kind::Employer, "Employers"},
      {Kind::Policy, "Policies"},
      {Kind::PolicyRange, "Policy ranges"},
      {Kind::Claim, "Claims"},
      {Kind::ClaimTreatment, "Claim treatments"},
      {Kind::Appointment, "Appointments"},
      {Kind::OfficeCharge, "Office charges"},
      {Kind::PatientNote, "Patient notes"},
      {Kind::HistoryAppointment, "Past appointments"},
      {Kind::TreatmentPlan, "Treatment plans"},
      {Kind::PlanTreatment, "Plan treatments"},
      {Kind::TreatmentNote, "Treatment notes"},
      {Kind::Photo, "Photos"},
      {Kind::Producer, "Producers"},
      {Kind::RecallCode, "Recall codes"},
      {Kind::AlertDefinition, "Medical alert definitions"},
      {Kind::Carrier, "Carriers"},
      {Kind::Chair, "Chairs"},
      {Kind::Document, "Documents"},
      {Kind::DocumentTab, "Document tabs"},
      {Kind::BillingNumber, "Billing numbers"},
      {Kind::ChartPatient, "Chart patients"},
      {Kind::ChartNote, "Chart notes"},
      {Kind::ChartAlert, "Chart alerts"},
      {Kind::ChartAlertDefinition, "Chart alert definitions"},
      {Kind::ChartTreatment, "Chart treatments"},
      {Kind::ChartMark, "Chart marks"},
      {Kind::Perio, "Perio charts"},
      {Kind::Procedure, "Chart procedures"},
      {Kind::ChartProvider, "Chart providers"},
      {Kind::ChartDetail, "Chart details"},
  };
  for (const auto& [labelled, label] : kLabels) {
    if (labelled == kind) return label;
  }
  // A kind without an entry above still gets a name, the one Describe gives it, so a newly added
  // Kind shows up in the report before anyone words a label for it.
  return Describe(kind).name;
}

// "Recalls (PATRCL)", for a line of text.
std::string KindLabel(Kind kind) { return std::string(KindWords(kind)) + " (" + Describe(kind).name + ")"; }

// The counters of the merge: the repair passes after it count on.
const RunCounters& MergeCounters(const MergeContext& ctx) {
  // Hands out a reference into ctx, not a copy, so it must not be kept longer than ctx. When no
  // separate merge counters were set aside, the running ones are used.
  return ctx.Facts.mergeCounters ? *ctx.Facts.mergeCounters : ctx.Counters;
}

// Anything but a capital 'Y' shows as N, a lower-case 'y' or a zero character included, so the
// page never prints an odd flag value.
std::string YesNo(char value) { return std::string(1, value == 'Y' ? 'Y' : 'N'); }

// The chosen tasks as the command line names them, joined by `separator`;
// the possible-matches list as `review` names it.
std::string TaskList(const TaskFlags& flags, const char* separator, const char* review) {
  // Tasks come out in the order of the Task enum, not in the order they were chosen. With
  // separator ", " and two chosen tasks plus the review, the result is "first, second, Possible
  // matches"; with "," and "review" it is one word without spaces that can follow --tasks in a
  // command.
  std::string tasks;
  for (int i = 0; i < kTaskCount; ++i) {
    // Relies on the Task values running from 0 to kTaskCount - 1 without gaps; the review is a
    // flag of its own outside that range and is added after the loop.
    const Task task = static_cast<Task>(i);
    if (!flags.Chosen(task)) continue;
    if (!tasks.empty()) tasks += separator;
    tasks += TaskName(task);
  }
  // The separator is left out when the review is the only thing chosen, so the list never starts
  // with a comma.
  if (flags.review) tasks += std::string(tasks.empty() ? "" : separator) + review;
  return tasks;
}

// The path of `file` as seen from `folder`, for a link.
std::string RelativeTo(const std::string& folder, const std::string& file) {
  // Works on the text of the paths alone and never touches the disk: a log beside TesselLogs
  // becomes "../name". When no relative path exists, as between two Windows drives, the file's
  // path comes back as given. generic_string writes forward slashes, which a link needs on Windows
  // too.
  return std::filesystem::path(file).lexically_proximate(std::filesystem::path(folder)).generic_string();
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Label and value pairs in a vector, not a map, because the order here is the order handed to the
// report. Each label carries the setting's own name in brackets, so that a reader can find it in
// the settings.
std::vector<std::pair<std::string, std::string>> Settings(const MergeContext& ctx) {
  const std::string tasks = TaskList(ctx.Tasks, ", ", "Possible matches");
  // Read from the settings file while the report is built, not from ctx. Zero or a negative number
  // means that no single account was picked, and the row then says "every active account".
  const long accId = ReadAccId(ctx.IniPath);
  return {
      {"Merge FROM", PracticeTitle(ctx.FromDb)},
      {"Merge INTO", PracticeTitle(ctx.IntoDb)},
      {"Tasks", tasks.empty() ? "none" : tasks},
      {"Accounts (AccId)", accId > 0 ? "only account " + std::to_string(accId) : "every active account"},
      {"Match patients (MergePatients)", YesNo(ctx.MergePatients)},
      {"Keep partly found families (KeepFamily)", YesNo(ctx.KeepFamily)},
      {"Match accuracy (CheckAccuracy), distance limit (Threshold)",
       std::to_string(ctx.CheckAccuracy) + ", " + std::to_string(ctx.Threshold)},
      {"Chart numbers (ChartMode, ChartSuffix)", std::to_string(ctx.ChartMode) + ", " + std::string(1, ctx.ChartSuffix)},
      {"Merge insurance per account (MergeInsurance), add policies (AddPolicy)",
       YesNo(ctx.MergeInsurance) + ", " + YesNo(ctx.AddPolicy)},
      {"Booked appointments (ApptAddBooked, ApptBookedDate, ApptStatus)",
       YesNo(ctx.ApptAddBooked) + ", " + std::to_string(ctx.ApptBookedDate) + ", " + std::string(1, ctx.ApptStatus)},
      {"Add the medical alert definitions INTO lacks (AddAlerts)", ctx.AddAlerts ? "1" : "0"},
      {"FROM installation (MergeFromDir)", ctx.MergeFromDir},
      {"FROM documents", ctx.FromDocumentDir},
      {"INTO documents", ctx.IntoDocumentDir},
  };
}

std::vector<std::pair<std::string, std::string>> Decisions(const MergeContext& ctx) {
  const RunCounters& c = MergeCounters(ctx);
  const long merged = ctx.Facts.accountsMerged;
  // count comes first because at throws for a kind the merge never tallied; a merge that touched
  // no account shows 0 here.
  const long newAccounts = c.byKind.count(Kind::Account) ? c.byKind.at(Kind::Account).added : 0;
  // The first row is the sum of the two below it: with 120 accounts merged and 3 passed over it
  // shows 123. Keep the three together, since the indented labels read as parts of the first.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"FROM accounts the merge went through (the progress meter's count)",
       std::to_string(merged + c.SkippedAccounts)},
      {"  of them merged (the run journal's accounts)", std::to_string(merged)},
      {"  of them passed over: marked to be skipped, or gone from FROM", std::to_string(c.SkippedAccounts)},
      {"New INTO accounts (Accounts added)", std::to_string(newAccounts)},
      {"Patients added as new INTO patients", std::to_string(c.AddedCount)},
  };
  // These rows make sense only when patients were matched. With MergePatients off they are left
  // out altogether, so that a row of zeros is not read as a search that found nobody.
  if (ctx.MergePatients == 'Y') {
    rows.emplace_back("Patients merged into the INTO patient they match", std::to_string(c.MergedCount));
    rows.emplace_back("Families kept with the INTO family of their guarantor", std::to_string(c.KeptFamilies));
    rows.emplace_back("Families split into an account of their own", std::to_string(c.SplitFamilies));
    // Shows FamilyCount with its two parts, such as "7 = 4 kept + 3 split". The total is the
    // counter itself and not a sum made here, so it can be held against the run log's figure.
    rows.emplace_back("Families kept or split (the run log's " + std::string(ctx.KeepFamily == 'Y' ? "KEEP" : "SPLIT") +
                          " FAMILIES)",
                      std::to_string(c.FamilyCount) + " = " + std::to_string(c.KeptFamilies) + " kept + " +
                          std::to_string(c.SplitFamilies) + " split");
    rows.emplace_back("Families found in INTO whole (no INTO account added)", std::to_string(c.AllFoundFamilies));
  }
  rows.emplace_back("Policies added", std::to_string(c.PolicyCount));
  long notWritten = 0;
  // Adds up the tallies of every kind, so this total covers the merge's counters alone, whatever a
  // later repair pass could not write.
  for (const auto& [kind, tally] : c.byKind) notWritten += tally.notWritten;
  rows.emplace_back("Records not written", std::to_string(notWritten));
  if (ctx.Facts.verification) {
    rows.emplace_back("FROM patients no active account reaches", std::to_string(ctx.Facts.verification->unreachedCount));
  }
  return rows;
}

// Has two sources. The verification's counts are preferred because they know how many rows FROM
// held; without them the merge's own tallies are used, and the FROM count is unknown.
std::vector<ReportKind> Kinds(const MergeContext& ctx) {
  std::vector<ReportKind> kinds;
  auto add = [&kinds](Kind kind, long fromRows, const KindTally& t) {
    // A medical record merged into INTO's own shows with the duplicates.
    kinds.push_back({KindWords(kind), fromRows, t.added, t.duplicates + t.merged, t.notWritten, t.leftOut,
                     Describe(kind).name, t.made});
  };
  // A verification can exist with an empty count list, since the rows are counted only for some
  // runs. Testing for it here keeps such a run from getting an empty table instead of the merge's
  // tallies.
  if (ctx.Facts.verification && !ctx.Facts.verification->counts.empty()) {
    for (const KindCount& count : ctx.Facts.verification->counts) add(count.kind, count.fromRows, count.tally);
    return kinds;
  }
  for (const auto& [kind, tally] : MergeCounters(ctx).byKind) {
    // A copy, because the patient row is adjusted for display and the counters are const. With 2
    // duplicates tallied and 5 patients merged by matching, the row shows 7 among the duplicates.
    KindTally shown = tally;
    if (kind == Kind::Patient) shown.duplicates += MergeCounters(ctx).MergedCount;
    // -1 stands for "FROM rows not counted"; a 0 would claim that FROM had none.
    add(kind, -1, shown);
  }
  return kinds;
}

std::string Seconds(double seconds) {
  char text[32];
  // Two decimals, so 3.14159 gives "3.14". snprintf cuts the text to the buffer instead of writing
  // past it.
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

// The same outcome is worded by whether a merge ran: a run of other tasks must not be told that
// its merge completed. For Stopped, the reason kept in ctx.Facts.stopped is the sentence itself,
// with a general one as fallback.
std::string OutcomeText(const MergeContext& ctx, TaskOutcome outcome) {
  switch (outcome) {
    case TaskOutcome::Completed:
      return ctx.Facts.merged ? "Merge Completed!" : "Every chosen task completed.";
    case TaskOutcome::Cancelled:
      return "The run was cancelled; INTO holds every account merged before the cancel.";
    case TaskOutcome::Unsound:
      return ctx.Facts.merged ? "The merge completed, but the check after it found problems in INTO."
                              : "The check found problems in INTO.";
    case TaskOutcome::Stopped:
      return ctx.Facts.stopped.empty() ? "A task stopped; the run log says why." : ctx.Facts.stopped;
  }
  // Reached only for a value outside the four cases. The switch has no default, so compilers that
  // check enum switches can point here when a new outcome is added.
  return "";
}

std::vector<std::pair<std::string, std::string>> Links(const MergeContext& ctx, const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> links;
  auto link = [&](const char* label, const std::string& file) {
    // A file that was never written gets no link, so the page holds no dead ones at the time it is
    // made.
    if (!file.empty() && FileExists(file)) links.emplace_back(label, RelativeTo(folder, file));
  };
  link("Run log", ctx.LogPath);
  // The tests on the merge and on the chosen tasks matter beside the file check: these files sit
  // in the working folder, where one from an earlier run may still lie, and it must not pass for
  // this run's.
  if (ctx.Facts.merged) link("Chart-number file", ctx.ChartNoFile.path());
  if (ctx.Tasks.Chosen(Task::CheckDuplicates)) link("Duplicate report", JoinPath(ctx.WorkDir, "checkdups.txt"));
  if (ctx.Tasks.review) link("Possible matches", PossibleMatchesPath(ctx.WorkDir, ldate_today()));
  return links;
}

// Only exactly 1 takes the singular, so 0 reads "0 records were". The noun phrases carry their
// verb where the sentence needs it to agree.
std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// "... and 12 more: every one is a <what> line of the run log <file>."
std::string MoreLine(long beyond, const std::string& what, const MergeContext& ctx) {
  // `beyond` is the number of rows that were counted but not kept for the table. With none, the
  // empty text means that the table is complete.
  if (beyond <= 0) return "";
  return "... and " + std::to_string(beyond) + " more: every one is a " + what + " line of the run log " +
         FileName(ctx.LogPath) + ".";
}

// The moved patients: matched ones with the INTO patient they went into, the
// families kept and split, and how many came as new patients.
ReportSection WhoWentWhere(const MergeContext& ctx, const std::string& folder) {
  const RunCounters& c = MergeCounters(ctx);
  ReportSection section{"Who went where"};
  // This paragraph appears even when both counts are 0; the tables below it are added only when
  // they have rows.
  section.paragraphs.push_back({
      Count(c.AddedCount, "FROM patient was", "FROM patients were") + " added to INTO as new patients, each with the " +
      "chart number the chart-number file gives beside its FROM number; " +
      Count(c.MergedCount, "FROM patient was", "FROM patients were") + " merged into the INTO patient they match."});
  if (!c.matched.rows.empty()) {
    ReportTable table{"FROM patients merged into an INTO patient", "Their records went to the INTO patient, who keeps "
                      "its own chart number.",
                      {"FROM chart", "FROM name", "FROM birth date", "INTO chart", "INTO name"}, {}};
    for (const MatchedPatient& m : c.matched.rows) {
      // A birth date of 0 or less means none is known and leaves the cell blank, so no made-up
      // date is printed.
      table.rows.push_back({m.fromChart, m.fromName, m.fromBirthDate > 0 ? ldate_to_str2(m.fromBirthDate) : "",
                            m.intoChart, m.intoName});
    }
    table.more = MoreLine(c.matched.beyond, "\"*** PATIENT MATCH\"", ctx);
    section.tables.push_back(std::move(table));
  }
  if (!c.families.rows.empty()) {
    ReportTable table{"Families found in part",
                      "Kept: the family joined the INTO family of its guarantor. Split: it got an INTO account of "
                      "its own; its found members went to their INTO patients all the same.",
                      {"FROM account", "Members", "Found in INTO", "Decision"}, {}};
    for (const FamilyOutcome& f : c.families.rows) {
      table.rows.push_back({f.account, std::to_string(f.members), std::to_string(f.matched), f.kept ? "kept" : "split"});
    }
    table.more = MoreLine(c.families.beyond, "\"*** KEEP FAMILY\" or \"*** SPLIT FAMILY\"", ctx);
    section.tables.push_back(std::move(table));
  }
  if (FileExists(ctx.ChartNoFile.path())) {
    section.links.emplace_back("Chart-number file: the FROM and the INTO chart number of every moved patient",
                               RelativeTo(folder, ctx.ChartNoFile.path()));
  }
  return section;
}

// The documents and photos that stayed in FROM, with their reasons.
std::optional<ReportTable> FilesLeftBehind(const MergeContext& ctx) {
  const KeptRows<FileLeftBehind>& files = MergeCounters(ctx).filesLeftBehind;
  // No value, rather than an empty table, tells the caller that nothing stayed behind.
  if (files.rows.empty()) return std::nullopt;
  ReportTable table{"Documents and photos not moved",
                    "Each file stays where it was in FROM's folders.",
                    {"Kind", "FROM chart", "File", "Why it stayed"}, {}};
  for (const FileLeftBehind& f : files.rows) {
    // Only photos and documents are expected in this list: anything that is not a Photo is
    // labelled "Document", so another kind of file would need a label of its own here.
    table.rows.push_back({f.kind == Kind::Photo ? "Photo" : "Document", f.patient, f.file, f.reason});
  }
  table.more = files.beyond > 0 ? "... and " + std::to_string(files.beyond) +
                                      " more: the run log names each with its reason (\"CAN'T MOVE DOCUMENT\", "
                                      "\"CAN'T COPY FILE\", \"MISSING DOCUMENT\", \"CAN'T FIND FILE\")."
                                : "";
  return table;
}

// How to take the merge back: the undo from INTO's journal, and on SQLite the
// backup made before it first wrote.
ReportSection HowToUndo(const MergeContext& ctx) {
  ReportSection section{"How to undo"};
  // Must come first: a preview works on a copy, so neither the undo command nor a backup applies
  // to it.
  if (ctx.Preview) {
    section.paragraphs.push_back({"Nothing to undo: a preview writes nothing to INTO."});
    return section;
  }
  section.paragraphs.push_back(
      {"To take this merge back, run in the working folder " + ctx.WorkDir +
           " (INTO's run journal names every row it added and changed; rows changed since are left as they are):",
       "tessel --batch --undo --yes"});
  // The backup's name is tested before the engine, so a run that did make a backup always names
  // it. The engine only decides which explanation is given when there is none.
  if (!ctx.Start.backup.empty()) {
    // Only the last part of the backup folder's path is joined to the name, giving a path relative
    // to the working folder. The command therefore works when run there, as the paragraph before
    // it says.
    const std::string backup = JoinPath(FileName(BackupFolder(ctx.WorkDir)), ctx.Start.backup);
    section.paragraphs.push_back({"INTO was copied before the merge first wrote it, to " + backup +
                                      ". While INTO has not been written since, it can be put back as it was:",
                                  "tessel --restore-backup " + backup});
  } else if (ctx.IntoDb->Engine() == "postgresql") {
    section.paragraphs.push_back({"On a database server Tessel makes no backup of its own: a copy taken with "
                                  "pg_dump before the merge puts INTO back with pg_restore."});
  } else {
    section.paragraphs.push_back({"No backup of INTO was made for this run (BackupInto=N)."});
  }
  return section;
}

// The next steps this run calls for.
ReportSection WhatNext(const MergeContext& ctx, TaskOutcome outcome) {
  ReportSection section{"What to do next"};
  const RunCounters& c = MergeCounters(ctx);
  if (ctx.Preview) {
    section.items.push_back("This was a preview: run the same tasks without \"Preview only\" (--preview) to merge.");
  }
  // Resuming is offered only when a merge was under way. The command repeats the run's own task
  // list, joined by commas without spaces so that the shell passes it as one argument.
  if (outcome == TaskOutcome::Stopped && ctx.Facts.merged) {
    section.items.push_back("Mend what stopped the merge (above), then finish it: tessel --batch --tasks " +
                            TaskList(ctx.Tasks, ",", "review") + " --yes --resume (or in the window, answer Yes to resume).");
  } else if (outcome == TaskOutcome::Cancelled && ctx.Facts.merged) {
    section.items.push_back("The merge was cancelled: finish it with tessel --batch --tasks " +
                            TaskList(ctx.Tasks, ",", "review") + " --yes --resume, or take it back (How to undo).");
  }
  // Three cases: a check that found problems asks for a look and a new check, a merge without any
  // check asks for one, and a sound check adds no step.
  if (ctx.Facts.verification && !ctx.Facts.verification->sound()) {
    section.items.push_back("The check found problems (Verification below): look at them, then run the check again: "
                            "tessel --batch --tasks verify.");
  } else if (ctx.Facts.merged && !ctx.Facts.verification) {
    section.items.push_back("The check after the merge did not run: run it with tessel --batch --tasks verify.");
  }
  if (c.filesLeftBehind.Total() > 0) {
    section.items.push_back(Count(c.filesLeftBehind.Total(), "document or photo", "documents or photos") +
                            " stayed in FROM (What stayed behind): mend the reason, then bring them over with "
                            "tessel --batch --tasks files --yes.");
  }
  if (c.notWritten.Total() > 0) {
    section.items.push_back(Count(c.notWritten.Total(), "record was", "records were") +
                            " not written (What stayed behind): each line says why.");
  }
  // With today's list on disk the step is to read it. Otherwise, after a matching merge that added
  // patients, the step is to make the list; that covers a chosen review that left no file as well.
  if (ctx.Tasks.review && FileExists(PossibleMatchesPath(ctx.WorkDir, ldate_today()))) {
    section.items.push_back("Check the possible matches by hand (" +
                            FileName(PossibleMatchesPath(ctx.WorkDir, ldate_today())) +
                            "): FROM patients added as new who may be INTO patients after all.");
  } else if (ctx.Facts.merged && ctx.MergePatients == 'Y' && c.AddedCount > 0) {
    section.items.push_back("Look for FROM patients added as new who may be INTO patients after all: "
                            "tessel --batch --tasks review.");
  }
  if (ctx.Facts.merged && FileExists(ctx.ChartNoFile.path())) {
    section.items.push_back("Give the chart-number file " + ctx.ChartNoFile.path() +
                            " to the office: it lists the new chart number of every moved patient.");
  }
  if (section.items.empty()) section.items.push_back("Nothing: every chosen task completed and left nothing behind.");
  return section;
}

// "Run Fix 2", as the Merge Options dialog names the pass logged as "FIX 2".
std::string PassTitle(const std::string& logged) {
  std::string title = "Run Fix";
  // Keeps what follows the three letters of "FIX", its space included: "FIX 2" gives "Run Fix 2",
  // and a bare "FIX" gives "Run Fix".
  if (logged.size() > 3) title += logged.substr(3);
  return title;
}

// What each repair pass changed, per kind, or why it stopped.
ReportSection Repairs(const MergeContext& ctx) {
  ReportSection section{"Repairs"};
  for (const RepairSummary& pass : ctx.Facts.repairs) {
    ReportTable table{PassTitle(pass.name), "", {"Kind", pass.reportOnly ? "Rows it would add" : "Rows added",
                                      pass.reportOnly ? "Rows it would move" : "Rows moved to their patient"}, {}};
    // One note per pass, and the order sets which wins: a reason for stopping outranks a cancel,
    // and both outrank the report-only note.
    if (!pass.stopped.empty()) {
      table.note = "Stopped: " + pass.stopped + ". Every patient repaired before it is kept.";
    } else if (pass.cancelled) {
      table.note = "Cancelled; every patient repaired before the cancel is kept.";
    } else if (pass.reportOnly) {
      table.note = "With Report Info the pass changed nothing; it lists what it would change.";
    }
    for (const RepairChange& change : pass.changes) {
      table.rows.push_back({KindLabel(change.kind), std::to_string(change.added), std::to_string(change.moved)});
    }
    if (pass.changes.empty()) table.more = "Nothing needed repair.";
    section.tables.push_back(std::move(table));
  }
  return section;
}

}  // namespace

// `reportFolder` must be the folder the page will be written to, since every link is made relative
// to it; another folder would break the links. Nothing is written here.
RunReportData CollectRunReport(const MergeContext& ctx, TaskOutcome outcome, const std::string& ended,
                               const std::string& reportFolder) {
  RunReportData data;
  data.title = "Tessel run of " + ctx.Facts.started;
  data.started = ctx.Facts.started;
  data.ended = ended;
  data.outcome = OutcomeText(ctx, outcome);
  data.completed = outcome == TaskOutcome::Completed;
  data.preview = ctx.Preview;
  data.settings = Settings(ctx);
  data.warnings = ctx.Facts.warnings;
  // Pushed before the other sections so that the steps to take come first among them.
  data.sections.push_back(WhatNext(ctx, outcome));
  // These parts describe moved accounts and patients, so a run that only checked or repaired
  // leaves them empty. Repairs and verification are added outside this block because they can run
  // without a merge.
  if (ctx.Facts.merged) {
    data.decisions = Decisions(ctx);
    data.kinds = Kinds(ctx);
    data.sections.push_back(WhoWentWhere(ctx, reportFolder));
    data.sections.push_back(HowToUndo(ctx));
    data.filesLeftBehind = FilesLeftBehind(ctx);
  }
  if (!ctx.Facts.repairs.empty()) data.sections.push_back(Repairs(ctx));
  if (const std::optional<Verification>& v = ctx.Facts.verification) {
    data.verified = true;
    data.problems = v->problems;
    data.verificationNotes.push_back("Checked: " + v->scope + ".");
    data.verificationNotes.push_back(std::to_string(v->rowsChecked) + " rows and " +
                                     std::to_string(v->documentsChecked) + " document files and " +
                                     std::to_string(v->photosChecked) + " photo files checked in " +
                                     Seconds(v->seconds) + " s.");
    if (!v->countsChecked) {
      data.verificationNotes.push_back(
          "The FROM rows per record kind are counted at the end of a merge that ran in one go only.");
    }
    if (v->unreachedCount > 0) {
      ReportTable unreached{"FROM patients no active account reaches",
                            std::to_string(v->unreachedCount) +
                                " active FROM patient(s) belong to an account that is missing, deleted or marked "
                                "to be skipped, so no merge moves them.",
                            {"FROM patient"},
                            {}};
      for (const std::string& patient : v->unreached) unreached.rows.push_back({patient});
      // The list of names can be shorter than the count: with 250 counted and 200 listed, the last
      // row says "... and 50 more in the run log". The cast keeps the comparison between signed
      // numbers.
      if (v->unreachedCount > static_cast<long>(v->unreached.size())) {
        unreached.rows.push_back({"... and " + std::to_string(v->unreachedCount - static_cast<long>(v->unreached.size())) +
                                  " more in the run log"});
      }
      data.tables.push_back(std::move(unreached));
    }
  } else {
    // Without a verification the page carries the recorded reason instead, and data.verified is
    // not set here.
    data.notVerified = ctx.Facts.notVerified;
  }
  data.phases = ctx.Facts.phases;
  data.notWritten = ctx.Counters.notWritten.rows;  // the repair passes' too
  data.notWrittenLeftOut = ctx.Counters.notWritten.beyond;
  if (!ctx.LogPath.empty()) data.notWrittenWhere = "\"*** NOT WRITTEN\" lines of " + FileName(ctx.LogPath);
  data.tables.insert(data.tables.end(), ctx.Facts.tables.begin(), ctx.Facts.tables.end());
  data.links = Links(ctx, reportFolder);
  return data;
}

std::string FreeRunReportPath(const std::string& folder, const std::string& started, bool preview) {
  // "YYYY-MM-DD HH:MM:SS" -> "YYYYMMDD-HHMMSS"
  std::string stamp;
  // Keeps the digits and turns the space into a hyphen; the date's hyphens and the colons drop
  // out, which matters because Windows allows no colon in a file name.
  for (char c : started) {
    if (c >= '0' && c <= '9') stamp += c;
    if (c == ' ') stamp += '-';
  }
  std::string base = JoinPath(folder, "Tessel-" + stamp);
  if (preview) base += std::string("-") + kPreviewMark;
  std::string path = base + ".html";
  // The first report has no number, so the next of the same second ends in "-2", then "-3". A
  // folder of that name counts as taken too, since no file could be written there.
  for (int n = 2; FileExists(path) || DirExists(path); ++n) path = base + "-" + std::to_string(n) + ".html";
  return path;
}

std::string WriteRunReportFile(const MergeContext& ctx, TaskOutcome outcome, std::string* error) {
  const std::string folder = JoinPath(ctx.WorkDir, "TesselLogs");
  // The folder is made on first use. An empty return means failure, with the reason left in *error
  // by the call that failed.
  if (!DirExists(folder) && !MakeDir(folder, error)) return "";
  const std::string path = FreeRunReportPath(folder, ctx.Facts.started, ctx.Preview);
  // A run whose end was not recorded takes the present moment as its end.
  const std::string ended = ctx.Facts.ended.empty() ? JournalTimeNow() : ctx.Facts.ended;
  if (!WriteRunReport(path, CollectRunReport(ctx, outcome, ended, folder), error)) return "";
  return path;
}

}  // namespace tessel
