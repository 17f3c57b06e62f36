#pragma once
// The merge context: the one object every task works on. It holds both
// database connections, two record lists of every kind (one per side), the
// chart tables, the settings, the code maps, the run state and the counters,
// under the names the whole program uses. The window (or the batch run) owns
// one for its whole life.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "context/chart_number_file.h"
#include "context/code_map_tables.h"
#include "context/merge_start.h"
#include "context/numbers_in_use.h"
#include "context/operator.h"
#include "context/pending_commit.h"
#include "context/run_counters.h"
#include "context/run_facts.h"
#include "context/run_log.h"
#include "context/run_rows.h"
#include "context/task_flags.h"
#include "platform/chart/chart_tables.h"
#include "platform/db/gen_db.h"
#include "platform/records/record_list.h"
#include "platform/util/resolved_folders.h"

namespace tessel {

class SettingsFile;

// The INTO alert definition a FROM alert definition stands for: the one of
// the same description (`matched`), or the definition of alerts left to be
// checked; `code` is the FROM definition's code.
struct MappedAlertDefinition {
  int64_t definition = 0;
  bool matched = false;
  std::string code;
};

struct MergeContextParts {
  GenDB* into = nullptr;
  GenDB* from = nullptr;
  // The practice settings files: INTO's (clinora.ini) is read and written
  // (new chart sites), FROM's (clinora2.ini) only read.
  SettingsFile* intoPracticeSettings = nullptr;
  const SettingsFile* fromPracticeSettings = nullptr;
  std::string intoPracticeSettingsPath;
  Operator* op = nullptr;
};

class MergeContext {
 public:
  explicit MergeContext(const MergeContextParts& parts);
  MergeContext(const MergeContext&) = delete;
  MergeContext& operator=(const MergeContext&) = delete;

  // One line in the day's run log; `prefix` may be null.
  void WriteLog(std::string_view message, const char* prefix) const { Log.Write(message, prefix); }
  // What a FROM chain does with a row whose number does not fit its field:
  // logs it as not read and counts it as not written (LogNotRead).
  RefusedRowHandler FromRowRefusal();

  // The usual log prefix: the current patient's chart number.
  const char* PatientPrefix() const { return CurPatient.Text(col::PAT_CHARTNO).c_str(); }

  // ---- database sides
  GenDB* IntoDb;
  GenDB* FromDb;
  SettingsFile* IntoPracticeSettings;
  const SettingsFile* FromPracticeSettings;
  std::string IntoPracticeSettingsPath;
  Operator& Op;

  RecordChain IntoChain;
  RecordChain FromChain;
  RecordChain DepChain;  // scratch: coverage lists, the dependant link

  // The record lists, INTO side then FROM side.
  RecordList& IntoAccountInfo;
  RecordList& IntoPersInfo;
  RecordList& IntoProdInfo;
  RecordList& IntoPatAptInfo;
  RecordList& IntoRecallInfo;
  RecordList& IntoRclCodeInfo;
  RecordList& IntoMedicalInfo;
  RecordList& IntoAlertInfo;
  RecordList& IntoPatNoteInfo;
  RecordList& IntoPatHAptInfo;
  RecordList& IntoPatClmInfo;
  RecordList& IntoClmTrtInfo;
  RecordList& IntoTxNoteInfo;
  RecordList& IntoPPictInfo;
  RecordList& IntoDDocInfo;
  RecordList& IntoDTabInfo;
  RecordList& IntoInsuranceInfo;
  RecordList& IntoDependentInfo;
  RecordList& IntoPolicyInfo;
  RecordList& IntoPolRangeInfo;
  RecordList& IntoEmpCodeInfo;
  RecordList& IntoEmployerInfo;
  RecordList& IntoPatTxpInfo;
  RecordList& IntoTxpTrtInfo;
  RecordList& IntoPatOffChgInfo;

  RecordList& FromAccountInfo;
  RecordList& FromPersInfo;
  RecordList& FromProdInfo;
  RecordList& FromPatAptInfo;
  RecordList& FromRecallInfo;
  RecordList& FromRclCodeInfo;
  RecordList& FromMedicalInfo;
  RecordList& FromAlertInfo;
  RecordList& FromPatNoteInfo;
  RecordList& FromPatHAptInfo;
  RecordList& FromPatClmInfo;
  RecordList& FromClmTrtInfo;
  RecordList& FromTxNoteInfo;
  RecordList& FromPPictInfo;
  RecordList& FromDDocInfo;
  RecordList& FromDTabInfo;
  RecordList& FromInsuranceInfo;
  RecordList& FromDependentInfo;
  RecordList& FromPolicyInfo;
  RecordList& FromPolRangeInfo;
  RecordList& FromEmpCodeInfo;
  RecordList& FromEmployerInfo;
  RecordList& FromPatTxpInfo;
  RecordList& FromTxpTrtInfo;
  RecordList& FromPatOffChgInfo;

  // ---- chart tables of INTO
  BaseDb IntoBaseDb;
  ChartTable PatientTable;
  ChartTable AppNoteTable;
  ChartTable ChartGraphTable;
  ChartTable ProviderTable;
  ChartTable ProcedureTable;
  ChartTable PatientAlertTable;
  ChartTable PerioTable;
  ChartTable TreatmentTable;

  // ---- settings (named after their keys in TESSEL.ini)
  std::string WorkDir;
  std::string IniPath;
  std::string DbDirectory;
  std::string MergeFromDir;
  std::string IntoDocumentDir;
  std::string FromDocumentDir;
  std::string LogPath;
  int Logging = 0;
  int Debug = 0;
  bool AddAlerts = false;
  int ChartMode = 1;
  char ChartSuffix = 'A';
  char ApptStatus = 'X';
  char ApptAddBooked = 'N';
  long ApptBookedDate = 0;
  char MergePatients = 'N';
  char MergeInsurance = 'N';
  char AddPolicy = 'N';
  char KeepFamily = 'N';
  int CheckAccuracy = 0;
  long Threshold = 5;
  std::array<long, 3> FromUnits{};
  std::array<long, 3> IntoUnits{};
  // BackupInto: an SQLite INTO is copied into TesselBackups/ before a run
  // first writes it.
  bool BackupInto = true;

  // ---- code maps
  ProdMapTable ProdMap;
  ChairMapTable ChairMap;
  std::string MapResult;
  SiteTable IntoSites;
  SiteTable FromSites;
  // While set, LoadSites takes a FROM site that INTO lacks into its free slot
  // in memory only and keeps it in HeldSites; WriteHeldSites writes them to
  // the INTO practice settings once a run that may write INTO starts. (The
  // window reads the settings before the operator has chosen: a cancelled
  // start or a preview then leaves the INTO practice settings as they were.)
  bool HoldSiteWrites = false;
  std::vector<std::pair<std::string, std::string>> HeldSites;  // key, site name
  // The sites written into INTO's practice settings ("key=name" lines, "+"
  // before a line the settings did not have), for the run journal: an undo
  // takes them out again.
  std::string WrittenSites;
  // The chart providers of each side, read once when a TIER 3 merge starts
  // (empty otherwise): PROVIDE2 does not change while the merge runs.
  ProviderList IntoProviders;
  ProviderList FromProviders;
  // The INTO procedure each FROM procedure stood for so far (MapProcedure):
  // a merge names a few hundred procedures in tens of thousands of chart
  // treatments. Emptied when a merge starts and when INTO rolls back.
  std::unordered_map<long, long> MappedProcedures;
  // The INTO alert definition each FROM alert definition stood for so far
  // (TransferChartAlerts): a merge names a few dozen definitions in thousands
  // of chart alerts. Emptied when a merge starts, when INTO rolls back and
  // when a definition is added to INTO (which a later lookup may find).
  std::unordered_map<int64_t, MappedAlertDefinition> MappedAlertDefinitions;
  // The INTO chairs found so far (TransferAppointments): a merge books
  // thousands of appointments on a few chairs, and adds no chairs. Emptied
  // when a merge starts.
  std::unordered_set<int64_t> IntoChairsFound;
  // INTO's claim counter as the open transaction holds it, once read
  // (ReadClaimCounter): each moved patient's claims start from it. Forgotten
  // when the transaction commits and when a rollback undoes a read or a
  // write of it. Without the counter's row it starts at 0 and the first
  // write makes the row.
  std::optional<long> ClaimCounter;
  bool ClaimCounterRowExists = false;
  // The claim numbers in use that NextClaimNumber looked up last; kept from
  // patient to patient (see numbers_in_use.h).
  NumbersSeen ClaimNumbersSeen;

  // ---- run state
  bool Busy = false;
  TaskFlags Tasks;
  bool ReportInfo = false;
  bool Tier3 = false;
  long DefaultTabId = 0;
  Record CurAccount{Kind::Account};
  Record CurPatient{Kind::Patient};
  long IntoChartPatId = 0;
  long FromChartPatId = 0;
  RunCounters Counters;
  // Chart-number lines and file steps waiting for INTO's current transaction.
  PendingCommit Pending;
  // A preview: every task runs against a scratch copy of INTO, its log,
  // chart-number file and reports go under their own -PREVIEW names, and no
  // document or photo is copied, moved or removed (LogInsteadInPreview).
  bool Preview = false;
  // Why a document or photo could not be copied when the reason is the
  // disk's, not the file's (full, over quota, read-only, an I/O error): set
  // by the first such copy, it stops the run as a database that cannot be
  // written does. "" while none failed.
  std::string FileFailure;
  // The real paths of the document and photo folders, found once a run
  // (forgotten when a merge or the files task starts): every file a run
  // moves is tested against them.
  ResolvedFolders Folders;
  // How the merge starts: new or resumed, and its run in the run journal.
  MergeStart Start;
  // The rows the run adds and changes, for its journal (an undo takes them back).
  RunRows Rows;
  // What the run's tasks leave for its report.
  RunFacts Facts;

  RunLog Log;
  ChartNumberFile ChartNoFile;
};

}  // namespace tessel
