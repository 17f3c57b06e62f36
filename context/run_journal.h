#pragma once
// The run journal: Tessel's own record, in INTO, of the merge runs made into
// it. One row per run (when, which FROM practice, the settings that shape the
// result, how far it got) and one per committed FROM account with the
// chart-number lines of its patients. The account rows are written inside
// the transaction that holds the account, so the journal names exactly the
// accounts INTO holds: a later start can warn before the same practice is
// merged twice, resume a run that did not complete, and complete the
// chart-number file of a run that was killed.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "context/pending_commit.h"
#include "context/run_counters.h"
#include "platform/db/gen_db.h"

namespace tessel {

// How far a run got.
inline constexpr const char* kRunRunning = "running";
inline constexpr const char* kRunCompleted = "completed";
inline constexpr const char* kRunStopped = "stopped";
inline constexpr const char* kRunCancelled = "cancelled";
// Being taken back: its files go back first, then INTO in one transaction.
inline constexpr const char* kRunUndoing = "undoing";
inline constexpr const char* kRunUndone = "undone";

struct JournalRun {
  int64_t id = 0;
  std::string started{};   // "YYYY-MM-DD HH:MM:SS", local time
  std::string ended{};     // "" while running or after a kill
  std::string from{};      // the FROM practice's identity
  std::string settings{};  // the settings that shape the result, "key=value;..."
  std::string state{};     // kRunRunning ... kRunCancelled
  long accounts = 0;     // FROM accounts committed, over all its resumes
  long resumes = 0;
  std::string startIds{};  // the largest id of each INTO table when the run first started
  std::string chartFile{}; // the chart-number file the run writes
  std::string counters{};  // the run's counters after its last committed account (EncodeRunCounters)
  std::string backup{};    // the file name of the copy of INTO made before the run first wrote; "" = none
  std::string endState{};  // INTO's tables when the program run ended (ReadTableState); "" = not ended
};

// What became of one FROM patient's records, per kind, in kind order. The
// check after a merge holds one for every patient of the run (100,000 and
// more), so the tallies sit side by side in one small array rather than in a
// tree node each.
class PatientTallies {
 public:
  using Entry = std::pair<Kind, KindTally>;
  using const_iterator = std::vector<Entry>::const_iterator;

  PatientTallies() = default;
  // Not explicit: a run counts tallies in a map and journals them as this.
  PatientTallies(const std::map<Kind, KindTally>& tallies) : entries_(tallies.begin(), tallies.end()) {}

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  // The tally of `kind`, or end() when the patient has none.
  const_iterator find(Kind kind) const;
  std::map<Kind, KindTally> ToMap() const { return {entries_.begin(), entries_.end()}; }
  bool operator==(const PatientTallies&) const = default;

 private:
  std::vector<Entry> entries_;
};

// A FROM patient of a committed account: the INTO patient it was added as
// or merged into (0 when it was not moved), the chart patients its chart
// rows went by, the INTO account it is filed under, and per kind what became
// of its records.
struct JournalPatient {
  int64_t fromAccountId = 0;
  int64_t fromPatientId = 0;
  int64_t intoPatientId = 0;
  bool matched = false;
  int64_t fromChartPatId = 0;
  int64_t intoChartPatId = 0;
  int64_t intoAccountId = 0;
  PatientTallies tallies{};
};

// The copy of INTO made before a run first wrote it (see TESSEL_BACKUP).
struct JournalBackup {
  int64_t runId = 0;
  std::string name{};      // the file name in TesselBackups/
  int64_t size = 0;
  std::string checksum{};  // FileChecksum
  std::string practice{};  // INTO's title
  std::string workDir{};   // the real path of the run's working folder
};

// One INTO transaction of a run, or its start (rows ""): see RunRows.
struct JournalCommit {
  std::string marks{};  // every practice table's largest id and row count after it
  std::string rows{};   // "<TABLE> <id> <hash>" lines: the rows it added or changed
  std::string sites{};  // chart sites the run wrote to INTO's practice settings ("key=name" lines)
};

// A row that was there before the run, as it was (RowImage text).
struct JournalBeforeImage {
  Kind kind = Kind::Patient;
  int64_t rowId = 0;
  std::string image{};
};

class RunJournal {
 public:
  explicit RunJournal(GenDB& into) : db_(&into) {}

  // Makes the journal's tables where they are missing (own transaction);
  // writes nothing when they are all there. False with *error, also when a
  // table is there but lacks a column.
  [[nodiscard]] bool Ensure(std::string* error);

  // The runs of the FROM practice `from` (an identity text that names the
  // same practice, SamePractice), oldest first; none when the journal has no
  // tables yet or cannot be read.
  std::vector<JournalRun> RunsOf(const std::string& from);
  // The newest of them; nothing when there is none.
  std::optional<JournalRun> LastRun(const std::string& from);
  // Those that completed, oldest first.
  std::vector<JournalRun> CompletedRuns(const std::string& from);
  // The newest run that started before INTO held patient `intoPatientId`:
  // the run that added it when a run did. Nothing when none started before.
  std::optional<JournalRun> RunThatAddedPatient(int64_t intoPatientId);
  // The run with this id.
  std::optional<JournalRun> Run(int64_t id);
  // Every run of every practice, oldest first.
  std::vector<JournalRun> AllRuns();
  // The newest run of any practice, nothing when there is none.
  std::optional<JournalRun> NewestRun();
  // The run whose backup file is named `fileName`, nothing when none is.
  std::optional<JournalRun> RunWithBackup(const std::string& fileName);

  // A new run in state "running" (own transaction), with the backup made
  // for it when `backup` is given; its id, 0 on failure.
  [[nodiscard]] int64_t Start(const JournalRun& run, const JournalBackup* backup = nullptr);
  // The run is running again (own transaction): a resume.
  [[nodiscard]] bool Resume(int64_t runId);
  // Sets the run's end state and end time (own transaction).
  [[nodiscard]] bool Finish(int64_t runId, const std::string& state);
  // Replaces the run's settings text (own transaction).
  [[nodiscard]] bool SetSettings(int64_t runId, const std::string& settings);
  // Records INTO's tables as the program run left them (own transaction).
  [[nodiscard]] bool SetEndState(int64_t runId, const std::string& endState);

  // Inside the account's INTO transaction: the committed FROM account with
  // its chart-number lines, moved documents and copied photos (each filed under
  // `fromAccountId`), the run's account count and its counters after the
  // account (`counters`, EncodeRunCounters).
  [[nodiscard]] bool RecordAccount(int64_t runId, int64_t fromAccountId, const std::vector<ChartLine>& lines,
                                   const std::vector<JournalFile>& files, const std::string& counters);

  // Inside the account's INTO transaction: its FROM patients.
  [[nodiscard]] bool RecordPatients(int64_t runId, const std::vector<JournalPatient>& patients);

  // Inside a transaction of the run that writes INTO outside its accounts
  // (the producers): the run's counters after it.
  [[nodiscard]] bool SetCounters(int64_t runId, const std::string& counters);

  // Inside a transaction of the run: what it did to INTO (see RunRows).
  [[nodiscard]] bool RecordCommitRows(int64_t runId, const JournalCommit& commit);
  [[nodiscard]] bool RecordBeforeImage(int64_t runId, const JournalBeforeImage& before);
  // The run's commits (its starts included) and images, in the order written.
  std::vector<JournalCommit> Commits(int64_t runId);
  std::vector<JournalBeforeImage> BeforeImages(int64_t runId);
  // An undo's plan for the run's files (see TESSEL_UNDO), inside the
  // caller's transaction, and the plan journaled last ("" for none).
  [[nodiscard]] bool RecordUndoPlan(int64_t runId, const std::string& plan);
  std::string UndoPlan(int64_t runId);
  // Sets the run's state alone (inside the caller's transaction).
  [[nodiscard]] bool SetState(int64_t runId, const std::string& state);

  // The backup of this size and checksum, nothing when none is journaled.
  std::optional<JournalBackup> BackupWithChecksum(int64_t size, const std::string& checksum);

  // The FROM accounts of the run that INTO holds.
  std::set<int64_t> CommittedAccounts(int64_t runId);
  // Their chart-number lines, in commit order.
  std::vector<ChartLine> ChartLines(int64_t runId);
  // The chart-number lines of every run that wrote the file `chartFile`, in
  // run and commit order.
  std::vector<ChartLine> ChartLinesOfFile(const std::string& chartFile);
  // The documents the run moved, in commit order.
  std::vector<JournalFile> MovedFiles(int64_t runId);
  // The photos it copied, in commit order (none in a journal older than its
  // table).
  std::vector<JournalFile> CopiedPhotos(int64_t runId);
  // The FROM patients of its committed accounts, in commit order.
  std::vector<JournalPatient> Patients(int64_t runId);

  GenDB& db() const { return *db_; }

 private:
  GenDB* db_;
};

// The local time now as "YYYY-MM-DD HH:MM:SS".
std::string JournalTimeNow();

// The run's counters as one text ("Added=12;Merged=3;...;PATNOTE=40/2/0")
// and back; a counter the text does not name is 0.
std::string EncodeRunCounters(const RunCounters& counters);
RunCounters DecodeRunCounters(const std::string& text);

// The mark in a counters text of a run whose tallies per patient cover every
// kind the check counts: what goes with a treatment not copied, a merged
// medical record, a policy note. A journal written before holds counters
// without it.
inline constexpr const char* kEveryKindCounted = "EveryKind=1";
bool CountsEveryKind(const std::string& counters);

// Tallies per kind as one text ("PATRCL=3/1/0/0;MEDICAL=4/0/0/0/2/0;...": added,
// duplicates, not written, left out, then merged and made where either is
// not 0) and back.
std::string EncodeKindTallies(const std::map<Kind, KindTally>& tallies);
std::string EncodeKindTallies(const PatientTallies& tallies);
std::map<Kind, KindTally> DecodeKindTallies(const std::string& text);

// Chart-number lines as one text ("from,into" lines) and back.
std::string JoinChartLines(const std::vector<ChartLine>& lines);
std::vector<ChartLine> SplitChartLines(const std::string& text);

}  // namespace tessel
