#include "identity/duplicate_report.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "context/preview.h"
#include "identity/patient_queries.h"
#include "platform/db/cursors.h"
#include "platform/util/meter.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr char kReportName[] = "checkdups.txt";
constexpr char kMeterTitle[] = "Checking for Duplicates...Please wait...";

// The fields that make a candidate a duplicate (one equal is enough).
constexpr std::array<col::Patient, 4> kContactFields = {col::PAT_ADDR1, col::PAT_HPHONE, col::PAT_WPHONE,
                                                        col::PAT_OPHONE};

bool SharesContact(const Record& candidate, const Record& patient) {
  for (const col::Patient field : kContactFields) {
    const std::string& value = candidate.Text(field);
    if (!value.empty() && EqualsIgnoreCaseAscii(value, patient.Text(field))) return true;
  }
  return false;
}

// "Last,Listed(S)", a blank standing for an empty status.
std::string ReportName(const Record& patient) {
  const std::string& status = patient.Text(col::PAT_STATUS);
  return patient.Text(col::PAT_LNAME) + "," + patient.Text(col::PAT_PNAME) + "(" + (status.empty() ? " " : status) +
         ")";
}

// One report line; the columns are cut and padded in characters.
std::string ReportLine(std::string_view lead, const Record& patient) {
  return std::string(lead) + "Name: " + PadOrCut(ReportName(patient), 23) +
         " Chart#: " + PadOrCut(patient.Text(col::PAT_CHARTNO), 8) +
         " Address: " + PadOrCut(FormatAddress(patient), 52) +
         " Phone#: H:" + PadOrCut(patient.Text(col::PAT_HPHONE), 10) +
         " W:" + PadOrCut(patient.Text(col::PAT_WPHONE), 10) +
         " O:" + PadOrCut(patient.Text(col::PAT_OPHONE), 10) + "\n";
}

// The report file; every write is checked, and the first failure is kept
// with its reason.
class ReportFile {
 public:
  explicit ReportFile(const std::string& path) : path_(path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "w+");
    if (!file_) Fail("cannot create ");
  }
  ~ReportFile() { (void)Close(); }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool open() const { return file_ != nullptr; }
  bool failed() const { return !failure_.empty(); }
  void Write(const std::string& text) {
    errno = 0;
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail("cannot write ");
  }
  // Closes the file; false when a write or the close failed.
  bool Close() {
    if (!file_) return !failed();
    errno = 0;
    if (std::fclose(file_) != 0) Fail("cannot write ");
    file_ = nullptr;
    return !failed();
  }
  // "cannot write <path>: <reason>" (or "cannot create ..."), "" when none.
  const std::string& failure() const { return failure_; }

 private:
  void Fail(const char* what) {
    if (failure_.empty()) failure_ = what + path_ + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string failure_;
};

bool CheckActiveOnly(const MergeContext& ctx) {
  SettingsFile settings;
  std::string error;
  // A missing or unreadable file reads as the default (active patients only).
  (void)settings.Load(ctx.IniPath, &error);
  return settings.ReadLong("TESSEL", "CheckActive", 1) != 0;
}

// Writes the group of `patient` (ctx.CurPatient): its CURRENT PATIENT line
// and one DUPLICATE line per candidate that shares a contact field, and adds
// those candidates to `reported`.
void ReportGroup(MergeContext& ctx, ReportFile& report, std::unordered_set<int64_t>& reported) {
  GenDB& db = *ctx.IntoDb;
  const Record& patient = ctx.CurPatient;
  const SqlQuery query = DuplicateCandidatesQuery(db, patient);
  if (!db.dbOpenQuery(query.sql, cursor::kRows, query.params)) {
    ctx.WriteLog("Duplicate check query failed: " + db.LastError(), patient.Text(col::PAT_CHARTNO).c_str());
    return;
  }
  int duplicates = 0;
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0;
       rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    const Record* loaded = ctx.IntoPersInfo.DBFindRecById(db.dbGetLong(1, cursor::kRows));
    if (!loaded) continue;
    const Record candidate = *loaded;
    if (!SharesContact(candidate, patient)) continue;
    if (duplicates++ == 0) report.Write(ReportLine("CURRENT PATIENT  : ", patient));
    report.Write(ReportLine("\tDUPLICATE: ", candidate));
    reported.insert(candidate.Id());
  }
  db.dbCloseQuery(cursor::kRows);
  if (duplicates > 0) report.Write("\n");
}

}  // namespace

std::string FormatAddress(const Record& patient) {
  std::string address;
  auto add = [&address](const std::string& part, std::string_view after) {
    if (part.empty()) return;
    address += part;
    address += after;
  };
  add(patient.Text(col::PAT_ADDR1), " ");
  add(patient.Text(col::PAT_ADDR2), " ");
  add(patient.Text(col::PAT_CITY), patient.Text(col::PAT_PROV).empty() ? " " : ", ");
  add(patient.Text(col::PAT_PROV), " ");
  add(patient.Text(col::PAT_POSTAL), "");
  return address;
}

TaskOutcome CheckDuplicates(MergeContext& ctx) {
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  if (!meter) meter = std::make_unique<NullMeter>();
  meter->SetCounter(0);
  meter->SetTitle(kMeterTitle);
  const bool activeOnly = CheckActiveOnly(ctx);

  GenDB& db = *ctx.IntoDb;
  const SqlQuery scan = DuplicateScanQuery(db, activeOnly);
  // A query that fails delivers no row: the report is then empty, as after
  // a run without patients, and the log says why.
  if (!db.dbOpenQuery(scan.sql, cursor::kDuplicatePatients, scan.params)) {
    ctx.WriteLog("Duplicate check query failed: " + db.LastError(), nullptr);
  }
  long total = 0;
  if (db.dbRowCount(&total, cursor::kDuplicatePatients)) meter->SetTotal(total);

  ReportFile report(JoinPath(ctx.WorkDir, OutputFileName(ctx, kReportName)));
  if (!report.open()) {
    ctx.WriteLog("*** CHECK STOPPED : " + report.failure(), nullptr);
    db.dbCloseQuery(cursor::kDuplicatePatients);
    meter->Close();
    ctx.Op.Tell("The duplicate check stopped: " + EscapeControlChars(report.failure()));
    return TaskOutcome::Stopped;
  }

  std::unordered_set<int64_t> reported;
  bool cancelled = false;
  // A report that lost a line, or a database that failed, is not finished.
  for (int rc = db.dbFetch(Fetch::First, cursor::kDuplicatePatients); rc == 0 && !report.failed() && !db.Broken();
       rc = db.dbFetch(Fetch::Next, cursor::kDuplicatePatients)) {
    meter->Increment();
    const Record* loaded = ctx.IntoPersInfo.DBFindRecById(db.dbGetLong(1, cursor::kDuplicatePatients));
    if (!loaded) continue;
    if (reported.count(loaded->Id()) != 0) continue;
    if (meter->Cancelled()) {
      ctx.WriteLog("Check Cancelled", nullptr);
      cancelled = true;
      break;
    }
    ctx.CurPatient = *loaded;
    ReportGroup(ctx, report, reported);
  }
  db.dbCloseQuery(cursor::kDuplicatePatients);
  meter->Close();

  std::string failure;
  if (!report.Close()) {
    failure = report.failure();
  } else if (db.Broken()) {
    failure = db.Location() + ": " + db.LastError();
  }
  if (!failure.empty()) ctx.WriteLog("*** CHECK STOPPED : " + failure, nullptr);
  if (failure.empty() && ctx.Log.Failed()) failure = ctx.Log.Failure();
  if (!failure.empty()) {
    ctx.Op.Tell("The duplicate check stopped: " + EscapeControlChars(failure));
    return TaskOutcome::Stopped;
  }
  return cancelled ? TaskOutcome::Cancelled : TaskOutcome::Completed;
}

}  // namespace tessel
