#include "app/run_report_writer.h"

#include <cstdio>
#include <filesystem>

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
std::string KindLabel(Kind kind) {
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
      {Kind::AlertDefinition, "Alert definitions"},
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
  const char* table = Describe(kind).name;
  for (const auto& [labelled, label] : kLabels) {
    if (labelled == kind) return std::string(label) + " (" + table + ")";
  }
  return table;
}

std::string YesNo(char value) { return std::string(1, value == 'Y' ? 'Y' : 'N'); }

std::string ChosenTasks(const TaskFlags& flags) {
  std::string tasks;
  for (int i = 0; i < kTaskCount; ++i) {
    const Task task = static_cast<Task>(i);
    if (!flags.Chosen(task)) continue;
    if (!tasks.empty()) tasks += ", ";
    tasks += TaskName(task);
  }
  if (flags.review) tasks += tasks.empty() ? "Possible matches" : ", Possible matches";
  return tasks.empty() ? "none" : tasks;
}

std::vector<std::pair<std::string, std::string>> Settings(const MergeContext& ctx) {
  const long accId = ReadAccId(ctx.IniPath);
  return {
      {"Merge FROM", PracticeTitle(ctx.FromDb)},
      {"Merge INTO", PracticeTitle(ctx.IntoDb)},
      {"Tasks", ChosenTasks(ctx.Tasks)},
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
      {"Alerts of booked appointments (AddAlerts)", ctx.AddAlerts ? "Y" : "N"},
      {"FROM installation (MergeFromDir)", ctx.MergeFromDir},
      {"FROM documents", ctx.FromDocumentDir},
      {"INTO documents", ctx.IntoDocumentDir},
  };
}

std::vector<std::pair<std::string, std::string>> Decisions(const MergeContext& ctx) {
  const RunCounters& c = ctx.Counters;
  std::vector<std::pair<std::string, std::string>> rows = {
      {"FROM accounts merged", std::to_string(ctx.Facts.accountsMerged)},
      {"Patients added as new INTO patients", std::to_string(c.AddedCount)},
  };
  if (ctx.MergePatients == 'Y') {
    rows.emplace_back("Patients merged into the INTO patient they match", std::to_string(c.MergedCount));
    rows.emplace_back("Families kept with the INTO family of their guarantor", std::to_string(c.KeptFamilies));
    rows.emplace_back("Families split into an account of their own", std::to_string(c.SplitFamilies));
  }
  rows.emplace_back("Policies added", std::to_string(c.PolicyCount));
  long notWritten = 0;
  for (const auto& [kind, tally] : c.byKind) notWritten += tally.notWritten;
  rows.emplace_back("Records not written", std::to_string(notWritten));
  if (ctx.Facts.verification) {
    rows.emplace_back("FROM patients no active account reaches", std::to_string(ctx.Facts.verification->unreachedCount));
  }
  return rows;
}

std::vector<ReportKind> Kinds(const MergeContext& ctx) {
  std::vector<ReportKind> kinds;
  auto add = [&kinds](Kind kind, long fromRows, const KindTally& t) {
    kinds.push_back({KindLabel(kind), fromRows, t.added, t.duplicates, t.notWritten, t.leftOut});
  };
  if (ctx.Facts.verification && !ctx.Facts.verification->counts.empty()) {
    for (const KindCount& count : ctx.Facts.verification->counts) add(count.kind, count.fromRows, count.tally);
    return kinds;
  }
  for (const auto& [kind, tally] : ctx.Counters.byKind) {
    KindTally shown = tally;
    if (kind == Kind::Patient) shown.duplicates += ctx.Counters.MergedCount;
    add(kind, -1, shown);
  }
  return kinds;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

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
  return "";
}

// The path of `file` as seen from `folder`, for a link.
std::string RelativeTo(const std::string& folder, const std::string& file) {
  return std::filesystem::path(file).lexically_proximate(std::filesystem::path(folder)).generic_string();
}

std::vector<std::pair<std::string, std::string>> Links(const MergeContext& ctx, const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> links;
  auto link = [&](const char* label, const std::string& file) {
    if (!file.empty() && FileExists(file)) links.emplace_back(label, RelativeTo(folder, file));
  };
  link("Run log", ctx.LogPath);
  if (ctx.Facts.merged) link("Chart-number file", ctx.ChartNoFile.path());
  if (ctx.Tasks.Chosen(Task::CheckDuplicates)) link("Duplicate report", JoinPath(ctx.WorkDir, "checkdups.txt"));
  if (ctx.Tasks.review) link("Possible matches", PossibleMatchesPath(ctx.WorkDir, ldate_today()));
  return links;
}

}  // namespace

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
  if (ctx.Facts.merged) {
    data.decisions = Decisions(ctx);
    data.kinds = Kinds(ctx);
  }
  if (const std::optional<Verification>& v = ctx.Facts.verification) {
    data.verified = true;
    data.problems = v->problems;
    data.verificationNotes.push_back("Checked: " + v->scope + ".");
    data.verificationNotes.push_back(std::to_string(v->rowsChecked) + " rows and " +
                                     std::to_string(v->documentsChecked) + " document files checked in " +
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
      if (v->unreachedCount > static_cast<long>(v->unreached.size())) {
        unreached.rows.push_back({"... and " + std::to_string(v->unreachedCount - static_cast<long>(v->unreached.size())) +
                                  " more in the run log"});
      }
      data.tables.push_back(std::move(unreached));
    }
  } else {
    data.notVerified = ctx.Facts.notVerified;
  }
  data.phases = ctx.Facts.phases;
  data.notWritten = ctx.Counters.notWrittenLines;
  data.notWrittenLeftOut = ctx.Counters.notWrittenBeyond;
  data.tables.insert(data.tables.end(), ctx.Facts.tables.begin(), ctx.Facts.tables.end());
  data.links = Links(ctx, reportFolder);
  return data;
}

std::string FreeRunReportPath(const std::string& folder, const std::string& started, bool preview) {
  // "YYYY-MM-DD HH:MM:SS" -> "YYYYMMDD-HHMMSS"
  std::string stamp;
  for (char c : started) {
    if (c >= '0' && c <= '9') stamp += c;
    if (c == ' ') stamp += '-';
  }
  std::string base = JoinPath(folder, "Tessel-" + stamp);
  if (preview) base += std::string("-") + kPreviewMark;
  std::string path = base + ".html";
  for (int n = 2; FileExists(path) || DirExists(path); ++n) path = base + "-" + std::to_string(n) + ".html";
  return path;
}

std::string WriteRunReportFile(const MergeContext& ctx, TaskOutcome outcome, std::string* error) {
  const std::string folder = JoinPath(ctx.WorkDir, "TesselLogs");
  if (!DirExists(folder) && !MakeDir(folder, error)) return "";
  const std::string path = FreeRunReportPath(folder, ctx.Facts.started, ctx.Preview);
  if (!WriteRunReport(path, CollectRunReport(ctx, outcome, JournalTimeNow(), folder), error)) return "";
  return path;
}

}  // namespace tessel
