/*
 * Keeps the lasting record of merge runs in the program's own tables: one row per run, and rows
 * for its accounts, patients, files, commits, before images, backup and undo plan tied to it by
 * the run id. Ensure checks or creates those tables, and Start gives the run id that the later
 * writers take. Start, Resume, Finish, SetSettings and SetEndState each commit a transaction of
 * their own; the other writers leave that to the caller. Lists and counters are packed into text
 * columns by pairs of encoders and decoders, which have to change together.
 */
#include "context/run_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "context/practice_identity.h"
#include "context/start_ids.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/paths.h"
#include "schema/schema.h"

namespace tessel {

namespace {

// A chart number as one field of a journal line: '%', ',' and control
// characters written as %XX, so no number can end its field or its line.
std::string EncodeField(std::string_view text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up are not below 0x20 where char is signed and pass through
  // unescaped.
  for (unsigned char c : text) {
    if (c == '%' || c == ',' || c < 0x20 || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses EncodeField: "12%2C5" becomes "12,5". A '%' that two hex digits do not follow is kept
// as it stands, so damaged text still decodes to something.
std::string DecodeField(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The one place where a run's row becomes a JournalRun, used by every query for runs below; a new
// column of the run table has to be read here to reach their callers.
JournalRun FromRecord(const Record& rec) {
  JournalRun run;
  run.id = rec.Id();
  run.started = rec.Text(col::TRUN_STARTED);
  run.ended = rec.Text(col::TRUN_ENDED);
  run.from = rec.Text(col::TRUN_FROM);
  run.settings = rec.Text(col::TRUN_SETTINGS);
  run.state = rec.Text(col::TRUN_STATE);
  run.accounts = static_cast<long>(rec.Long(col::TRUN_ACCOUNTS));
  run.resumes = static_cast<long>(rec.Long(col::TRUN_RESUMES));
  run.startIds = rec.Text(col::TRUN_START_IDS);
  run.chartFile = rec.Text(col::TRUN_CHARTFILE);
  run.counters = rec.Text(col::TRUN_COUNTERS);
  run.backup = rec.Text(col::TRUN_BACKUP);
  run.endState = rec.Text(col::TRUN_END_STATE);
  return run;
}

// Hands `take` each row of a journal table that `where` selects (with
// `params`), in id order, read into one record in turn: a run's patient rows
// are read one at a time, not all held at once. `count` (when given) is told
// first how many rows there are. Nothing when there are none or the table is
// missing.
template <typename Take>
void ForEachJournalRow(GenDB& db, Kind kind, const std::string& where, const SqlParams& params, Take take,
                       size_t* count = nullptr) {
  // `where` goes into the statement as it is, so values belong in `params`. The id order matters
  // to the callers: those that want the newest row take the last one.
  const std::string sql = SelectSql(db, kind) + " WHERE " + where + " ORDER BY " + Describe(kind).IdColumn();
  if (!db.dbOpenQuery(sql, cursor::kRows, params)) return;
  long rows = 0;
  // Set before the first `take`, so that a caller can reserve room while handling its first row.
  // It stays 0 when the database cannot tell the number, which does not mean that there are no
  // rows.
  if (count) *count = db.dbRowCount(&rows, cursor::kRows) && rows > 0 ? static_cast<size_t>(rows) : 0;
  Record rec(kind);
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    ReadRecord(db, cursor::kRows, rec);
    // `rec` is overwritten by the next row, so `take` must copy what it keeps. The cursor kRows is
    // open meanwhile, so `take` must not start another journal query either.
    take(rec);
  }
  db.dbCloseQuery(cursor::kRows);
}

// The rows of a journal table that `where` selects, in id order.
std::vector<Record> JournalRows(GenDB& db, Kind kind, const std::string& where, const SqlParams& params) {
  // Holds all the rows and has closed the cursor by the time it returns, so a caller may run
  // further journal queries while it walks them.
  std::vector<Record> rows;
  ForEachJournalRow(db, kind, where, params, [&](const Record& rec) { rows.push_back(rec); });
  return rows;
}

// Runs `write` in a transaction of its own; false (rolled back) on failure.
template <typename Write>
bool InOwnTransaction(GenDB& db, Write write) {
  if (!db.Begin()) return false;
  // A failed commit is rolled back like a failed write, so no transaction is left open on either
  // path.
  if (!write() || !db.Commit()) {
    db.Rollback();
    return false;
  }
  return true;
}

}  // namespace

// Local time, not UTC, in a form whose text order is also its time order as long as the clock is
// not set back.
std::string JournalTimeNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// One line per patient, FROM number first: the pair 101 and 2,7 becomes "101,2%2C7" and a line
// end. Escaping both numbers leaves one bare comma in each line, which is what SplitChartLines
// cuts at.
std::string JoinChartLines(const std::vector<ChartLine>& lines) {
  std::string text;
  for (const ChartLine& line : lines) text += EncodeField(line.fromChart) + "," + EncodeField(line.intoChart) + "\n";
  return text;
}

std::vector<ChartLine> SplitChartLines(const std::string& text) {
  std::vector<ChartLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its line end still counts as a line.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const size_t comma = line.find(',');
    // A line without a comma holds no pair and is skipped. The cut comes before the decoding, as a
    // decoded number may itself contain a comma.
    if (comma != std::string_view::npos) {
      lines.push_back({DecodeField(line.substr(0, comma)), DecodeField(line.substr(comma + 1))});
    }
    start = end + 1;
  }
  return lines;
}

namespace {

// The first journal table, or column of one, that `db` cannot read; "" when
// every one is there.
std::string MissingJournalPart(GenDB& db) {
  for (const TableDesc& table : AllTables()) {
    // Only the program's own tables are checked, not those of the practice.
    if (!IsProgramTable(table.kind)) continue;
    std::string columns;
    // Every column is named instead of using *, so that a table from before a column was added
    // counts as missing too.
    for (const ColumnDesc& column : table.columns) columns += (columns.empty() ? "" : ", ") + std::string(column.name);
    const std::string name = db.dbTablePrefix() + table.name;
    // Fetched as well: a statement prepared before the table changed fails
    // only when it runs.
    db.ClearError();
    bool readable = db.dbOpenQuery("SELECT " + columns + " FROM " + name + " WHERE 1 = 0", cursor::kRows);
    // WHERE 1 = 0 selects nothing, so a readable table gives no row and no error. The error text
    // has to be looked at because a failed fetch also returns something other than 0.
    if (readable) readable = db.dbFetch(Fetch::First, cursor::kRows) != 0 && db.LastError().empty();
    db.dbCloseQuery(cursor::kRows);
    if (!readable) return name;
  }
  return "";
}

// Splits "a=1;b=2" into its items.
template <typename Take>
void ForEachItem(const std::string& text, Take take) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t equals = item.find('=');
    // Cuts at the first '=', so a value may contain more of them. An item without one, such as the
    // empty item between two ';', is skipped.
    if (equals != std::string::npos) take(item.substr(0, equals), item.substr(equals + 1));
    start = end + 1;
  }
}

}  // namespace

// Looks first and creates only when something is missing, so a complete journal is left untouched.
// The second look catches tables that EnsureProgramTables reported as done but that still cannot
// be read.
bool RunJournal::Ensure(std::string* error) {
  if (MissingJournalPart(*db_).empty()) return true;
  if (!EnsureProgramTables(*db_, error)) return false;
  const std::string missing = MissingJournalPart(*db_);
  if (missing.empty()) return true;
  *error = "The run journal " + missing + " of " + db_->Location() + " cannot be read: " + db_->LastError();
  return false;
}

// Gives one text such as "Merged=3;Added=5;...", with the totals first, then the marker that
// CountsEveryKind looks for, then a tally per kind. The names have to match those in
// DecodeRunCounters. Lists kept for the report, linksMoved and the notRead and linksCounted sets
// are not part of it, so they do not come back from a decode.
std::string EncodeRunCounters(const RunCounters& counters) {
  std::string text = "Merged=" + std::to_string(counters.MergedCount) + ";Added=" +
                     std::to_string(counters.AddedCount) + ";Families=" + std::to_string(counters.FamilyCount) +
                     ";Policies=" + std::to_string(counters.PolicyCount) +
                     ";Kept=" + std::to_string(counters.KeptFamilies) + ";Split=" + std::to_string(counters.SplitFamilies) +
                     ";AllFound=" + std::to_string(counters.AllFoundFamilies) + ";" + kEveryKindCounted;
  const std::string tallies = EncodeKindTallies(counters.byKind);
  // The ';' is added only when tallies follow, so the text does not end in an empty item.
  return tallies.empty() ? text : text + ";" + tallies;
}

namespace {

// A template because a run's tallies are a map and a patient's are PatientTallies; both give pairs
// of kind and tally.
template <typename Tallies>
std::string EncodeTallies(const Tallies& tallies) {
  std::string text;
  for (const auto& [kind, tally] : tallies) {
    // The table's name is stored rather than the number of the kind, so the text keeps its meaning
    // when the enum is reordered.
    text += (text.empty() ? "" : ";") + std::string(Describe(kind).name) + "=" + std::to_string(tally.added) + "/" +
            std::to_string(tally.duplicates) + "/" + std::to_string(tally.notWritten) + "/" +
            std::to_string(tally.leftOut);
    // A journal written before rows were merged or made holds four numbers.
    if (tally.merged != 0 || tally.made != 0) {
      text += "/" + std::to_string(tally.merged) + "/" + std::to_string(tally.made);
    }
  }
  return text;
}

}  // namespace

std::string EncodeKindTallies(const std::map<Kind, KindTally>& tallies) { return EncodeTallies(tallies); }
std::string EncodeKindTallies(const PatientTallies& tallies) { return EncodeTallies(tallies); }

// A binary search, so entries_ must be sorted by kind with each kind in it once. lower_bound gives
// the first entry not below `kind`, which may belong to a later kind; hence the second test.
PatientTallies::const_iterator PatientTallies::find(Kind kind) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), kind,
                                   [](const Entry& entry, Kind wanted) { return entry.first < wanted; });
  return at != entries_.end() && at->first == kind ? at : entries_.end();
}

// A patient's tallies use the same items as a run's counters, without the totals, so the same
// decoder reads them.
std::map<Kind, KindTally> DecodeKindTallies(const std::string& text) { return DecodeRunCounters(text).byKind; }

// True when the marker written by EncodeRunCounters stands among the items. ForEachItem hands over
// name and value apart, so they are joined again for the comparison; the marker must therefore
// keep the form "name=value" without a ';'.
bool CountsEveryKind(const std::string& counters) {
  bool every = false;
  ForEachItem(counters, [&](const std::string& name, const std::string& value) {
    every = every || name + "=" + value == kEveryKindCounted;
  });
  return every;
}

// Reads items in any order and leaves a total that the text lacks at 0. Names that are neither a
// total nor a table are ignored. An empty text gives fresh counters.
RunCounters DecodeRunCounters(const std::string& text) {
  RunCounters counters;
  ForEachItem(text, [&](const std::string& name, const std::string& value) {
    const int number = std::atoi(value.c_str());
    if (name == "Merged") {
      counters.MergedCount = number;
    } else if (name == "Added") {
      counters.AddedCount = number;
    } else if (name == "Families") {
      counters.FamilyCount = number;
    } else if (name == "Policies") {
      counters.PolicyCount = number;
    } else if (name == "Kept") {
      counters.KeptFamilies = number;
    } else if (name == "Split") {
      counters.SplitFamilies = number;
    } else if (name == "AllFound") {
      counters.AllFoundFamilies = number;
    } else {
      for (const TableDesc& table : AllTables()) {
        if (name != table.name) continue;
        // Of() makes the entry, so a kind named in the text is present in byKind even when all its
        // numbers are 0.
        KindTally& tally = counters.Of(table.kind);
        long parts[6] = {0, 0, 0, 0, 0, 0};
        size_t at = 0;
        for (long& part : parts) {
          // atol stops at the next '/', so each pass reads one number. For "12/3/0/1", `at` goes
          // 0, 3, 5, 7; no '/' follows the fourth number, the loop ends, and the last two parts
          // stay 0.
          part = std::atol(value.c_str() + at);
          at = value.find('/', at);
          if (at == std::string::npos) break;
          ++at;
        }
        // Filled by position: the order of the fields in KindTally has to stay the order in which
        // EncodeTallies writes them.
        tally = {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
      }
    }
  });
  return counters;
}

// All runs are read and compared here because SamePractice, not plain equality of the text,
// decides whether two FROM names mean one practice. The result is in id order, oldest first.
std::vector<JournalRun> RunJournal::RunsOf(const std::string& from) {
  std::vector<JournalRun> runs;
  for (const Record& rec : JournalRows(*db_, Kind::JournalRun, "1 = 1", {})) {
    if (SamePractice(rec.Text(col::TRUN_FROM), from)) runs.push_back(FromRecord(rec));
  }
  return runs;
}

std::optional<JournalRun> RunJournal::LastRun(const std::string& from) {
  std::vector<JournalRun> runs = RunsOf(from);
  if (runs.empty()) return std::nullopt;
  // The last in id order is the run started latest for this practice, whatever its state.
  return std::move(runs.back());
}

std::vector<JournalRun> RunJournal::CompletedRuns(const std::string& from) {
  std::vector<JournalRun> runs;
  for (JournalRun& run : RunsOf(from)) {
    if (run.state == kRunCompleted) runs.push_back(std::move(run));
  }
  return runs;
}

// Finds the latest run that began with a patient id below this one. With runs that began at 1000
// and 1500, patient 1600 gives the second run, 1200 and 1500 the first, and 900 none. Runs are in
// id order, so a later match replaces an earlier one.
std::optional<JournalRun> RunJournal::RunThatAddedPatient(int64_t intoPatientId) {
  std::optional<JournalRun> found;
  for (const Record& rec : JournalRows(*db_, Kind::JournalRun, "1 = 1", {})) {
    const StartIds ids = DecodeStartIds(rec.Text(col::TRUN_START_IDS));
    const auto patients = ids.find(Kind::Patient);
    // A run whose start ids hold no entry for patients cannot be placed and is passed over.
    if (patients != ids.end() && patients->second < intoPatientId) found = FromRecord(rec);
  }
  return found;
}

std::optional<JournalRun> RunJournal::Run(int64_t id) {
  Record rec;
  if (!LoadRecordById(*db_, Kind::JournalRun, id, &rec)) return std::nullopt;
  return FromRecord(rec);
}

// The newest run whatever its FROM practice, where LastRun looks at one practice only.
std::optional<JournalRun> RunJournal::NewestRun() {
  std::vector<Record> rows = JournalRows(*db_, Kind::JournalRun, "1 = 1", {});
  if (rows.empty()) return std::nullopt;
  return FromRecord(rows.back());
}

std::optional<JournalRun> RunJournal::RunWithBackup(const std::string& fileName) {
  // Start stores the backup name as given, even an empty one, so an empty name would match runs
  // that have no backup.
  if (fileName.empty()) return std::nullopt;
  std::vector<Record> rows = JournalRows(*db_, Kind::JournalRun, "TRUN_BACKUP = ?", {fileName});
  if (rows.empty()) return std::nullopt;
  return FromRecord(rows.back());
}

// Adds the run and, when given, the description of its backup, and returns the new run id, or 0
// when nothing was stored. The new row is always marked as running: the state, end time and
// numbers of accounts and resumes in `run` are not taken over.
int64_t RunJournal::Start(const JournalRun& run, const JournalBackup* backup) {
  Record rec(Kind::JournalRun);
  rec.Set(col::TRUN_STARTED, run.started.empty() ? JournalTimeNow() : run.started);
  rec.Set(col::TRUN_FROM, run.from);
  rec.Set(col::TRUN_SETTINGS, run.settings);
  rec.Set(col::TRUN_STATE, kRunRunning);
  rec.Set(col::TRUN_START_IDS, run.startIds);
  rec.Set(col::TRUN_CHARTFILE, run.chartFile);
  rec.Set(col::TRUN_COUNTERS, run.counters);
  rec.Set(col::TRUN_BACKUP, run.backup);
  // Both rows go into one transaction, so there is no run without its backup row when one was
  // asked for. The run comes first because the backup row needs its id.
  const auto write = [&] {
    if (!InsertRecordNew(*db_, rec)) return false;
    if (!backup) return true;
    Record copy(Kind::JournalBackup);
    copy.Set(col::TBAK_RUNID, rec.Id());
    copy.Set(col::TBAK_NAME, backup->name);
    copy.Set(col::TBAK_SIZE, backup->size);
    copy.Set(col::TBAK_SUM, backup->checksum);
    copy.Set(col::TBAK_PRACTICE, backup->practice);
    copy.Set(col::TBAK_WORKDIR, backup->workDir);
    return InsertRecordNew(*db_, copy);
  };
  if (!InOwnTransaction(*db_, write)) return 0;
  return rec.Id();
}

// Marks the run as running again and clears its end time. The number of resumes is raised inside
// the statement, so it need not be read first. The accounts and counters stay as the last commit
// left them.
bool RunJournal::Resume(int64_t runId) {
  return InOwnTransaction(*db_, [&] {
    return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_STATE = ?, TRUN_ENDED = '', "
                                        "TRUN_RESUMES = TRUN_RESUMES + 1 WHERE TRUN_ID = ?"),
                          {std::string(kRunRunning), runId});
  });
}

// Stores the given state together with the present time as the end of the run; SetState changes
// the state alone.
bool RunJournal::Finish(int64_t runId, const std::string& state) {
  return InOwnTransaction(*db_, [&] {
    return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_STATE = ?, TRUN_ENDED = ? WHERE TRUN_ID = ?"),
                          {state, JournalTimeNow(), runId});
  });
}

bool RunJournal::SetSettings(int64_t runId, const std::string& settings) {
  return InOwnTransaction(*db_, [&] {
    return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_SETTINGS = ? WHERE TRUN_ID = ?"),
                          {settings, runId});
  });
}

bool RunJournal::SetEndState(int64_t runId, const std::string& endState) {
  return InOwnTransaction(*db_, [&] {
    return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_END_STATE = ? WHERE TRUN_ID = ?"),
                          {endState, runId});
  });
}

// Notes a merged account: a row with its chart lines, a row per file, and the run's progress. It
// opens no transaction, so these stand or fall together only within the caller's. After false,
// some of the rows may already be in and the caller has to roll back.
bool RunJournal::RecordAccount(int64_t runId, int64_t fromAccountId, const std::vector<ChartLine>& lines,
                               const std::vector<JournalFile>& files, const std::string& counters) {
  Record account(Kind::JournalAccount);
  account.Set(col::TACC_RUNID, runId);
  account.Set(col::TACC_FROMACCID, fromAccountId);
  account.Set(col::TACC_CHARTLINES, JoinChartLines(lines));
  if (!InsertRecordNew(*db_, account)) return false;
  for (const JournalFile& file : files) {
    // A document's row and a photo's: two tables of one layout.
    const auto insert = [&](Kind kind, auto run, auto accountColumn, auto fromPath, auto intoPath) {
      // The columns come in as parameters because the two tables name them differently; they must
      // be given in the order run, account, FROM path, INTO path, as the last two are easily
      // swapped unnoticed.
      Record moved(kind);
      moved.Set(run, runId);
      moved.Set(accountColumn, fromAccountId);
      // In one form, whatever form the settings gave the folders in.
      moved.Set(fromPath, AbsolutePath(file.fromPath));
      moved.Set(intoPath, AbsolutePath(file.intoPath));
      return InsertRecordNew(*db_, moved);
    };
    // Any kind other than Photo goes to the table that MovedFiles reads; photos go to that of
    // CopiedPhotos.
    const bool inserted =
        file.kind == Kind::Photo
            ? insert(Kind::JournalPhoto, col::TPHO_RUNID, col::TPHO_FROMACCID, col::TPHO_FROMPATH, col::TPHO_INTOPATH)
            : insert(Kind::JournalFile, col::TFIL_RUNID, col::TFIL_FROMACCID, col::TFIL_FROMPATH, col::TFIL_INTOPATH);
    if (!inserted) return false;
  }
  // The number of accounts goes up by one, but the counters are replaced, so `counters` has to
  // hold the totals of the whole run so far, not those of this account.
  return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_ACCOUNTS = TRUN_ACCOUNTS + 1, TRUN_COUNTERS = ? "
                                      "WHERE TRUN_ID = ?"),
                        {counters, runId});
}

// Replaces the counters without counting another account, within whatever transaction the caller
// has open.
bool RunJournal::SetCounters(int64_t runId, const std::string& counters) {
  return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_COUNTERS = ? WHERE TRUN_ID = ?"), {counters, runId});
}

// Stops at the first row that fails and leaves the earlier ones in place; undoing them is up to
// the caller's transaction. An empty list succeeds without a write.
bool RunJournal::RecordPatients(int64_t runId, const std::vector<JournalPatient>& patients) {
  for (const JournalPatient& patient : patients) {
    Record row(Kind::JournalPatient);
    row.Set(col::TPAT_RUNID, runId);
    row.Set(col::TPAT_FROMACCID, patient.fromAccountId);
    row.Set(col::TPAT_FROMPATID, patient.fromPatientId);
    row.Set(col::TPAT_INTOPATID, patient.intoPatientId);
    row.Set(col::TPAT_MATCHED, patient.matched ? 1 : 0);
    row.Set(col::TPAT_FROMCHARTID, patient.fromChartPatId);
    row.Set(col::TPAT_INTOCHARTID, patient.intoChartPatId);
    row.Set(col::TPAT_INTOACCID, patient.intoAccountId);
    row.Set(col::TPAT_TALLIES, EncodeKindTallies(patient.tallies));
    if (!InsertRecordNew(*db_, row)) return false;
  }
  return true;
}

std::vector<JournalPatient> RunJournal::Patients(int64_t runId) {
  std::vector<JournalPatient> patients;
  // A run of 100,000 patients holds as many of these: sized once, not doubled.
  size_t count = 0;
  ForEachJournalRow(
      *db_, Kind::JournalPatient, "TPAT_RUNID = ?", {runId},
      [&](const Record& rec) {
        // `count` is filled in before the first row is handed over, so the room is reserved once,
        // at that row.
        if (patients.empty()) patients.reserve(count);
        // Filled by position, so the order here has to follow the fields of JournalPatient.
        patients.push_back({rec.Long(col::TPAT_FROMACCID), rec.Long(col::TPAT_FROMPATID),
                            rec.Long(col::TPAT_INTOPATID), rec.Long(col::TPAT_MATCHED) != 0,
                            rec.Long(col::TPAT_FROMCHARTID), rec.Long(col::TPAT_INTOCHARTID),
                            rec.Long(col::TPAT_INTOACCID), DecodeKindTallies(rec.Text(col::TPAT_TALLIES))});
      },
      &count);
  return patients;
}

// Stores the three texts as they come; this class does not look into them, and Commits gives them
// back unchanged in the order they were recorded.
bool RunJournal::RecordCommitRows(int64_t runId, const JournalCommit& commit) {
  Record rec(Kind::JournalCommit);
  rec.Set(col::TCOM_RUNID, runId);
  rec.Set(col::TCOM_MARKS, commit.marks);
  rec.Set(col::TCOM_ROWS, commit.rows);
  rec.Set(col::TCOM_SITES, commit.sites);
  return InsertRecordNew(*db_, rec);
}

bool RunJournal::RecordBeforeImage(int64_t runId, const JournalBeforeImage& before) {
  Record rec(Kind::JournalBefore);
  rec.Set(col::TBEF_RUNID, runId);
  // Stored as the table's name, which BeforeImages turns back into a kind.
  rec.Set(col::TBEF_TABLE, Describe(before.kind).name);
  rec.Set(col::TBEF_ROWID, before.rowId);
  rec.Set(col::TBEF_IMAGE, before.image);
  return InsertRecordNew(*db_, rec);
}

std::vector<JournalCommit> RunJournal::Commits(int64_t runId) {
  std::vector<JournalCommit> commits;
  for (const Record& rec : JournalRows(*db_, Kind::JournalCommit, "TCOM_RUNID = ?", {runId})) {
    commits.push_back({rec.Text(col::TCOM_MARKS), rec.Text(col::TCOM_ROWS), rec.Text(col::TCOM_SITES)});
  }
  return commits;
}

std::vector<JournalBeforeImage> RunJournal::BeforeImages(int64_t runId) {
  std::vector<JournalBeforeImage> images;
  for (const Record& rec : JournalRows(*db_, Kind::JournalBefore, "TBEF_RUNID = ?", {runId})) {
    const std::string table = rec.Text(col::TBEF_TABLE);
    for (const TableDesc& desc : AllTables()) {
      // A row whose table name matches no known table is left out of the result without a sign of
      // it.
      if (table == desc.name) images.push_back({desc.kind, rec.Long(col::TBEF_ROWID), rec.Text(col::TBEF_IMAGE)});
    }
  }
  return images;
}

bool RunJournal::RecordUndoPlan(int64_t runId, const std::string& plan) {
  Record rec(Kind::JournalUndo);
  rec.Set(col::TUND_RUNID, runId);
  rec.Set(col::TUND_PLAN, plan);
  return InsertRecordNew(*db_, rec);
}

// The plan recorded last counts; earlier ones stay in the table. An empty string means that no
// plan was found.
std::string RunJournal::UndoPlan(int64_t runId) {
  const std::vector<Record> rows = JournalRows(*db_, Kind::JournalUndo, "TUND_RUNID = ?", {runId});
  return rows.empty() ? std::string() : rows.back().Text(col::TUND_PLAN);
}

// Size and checksum must both agree. When several runs recorded the same backup, the latest row is
// given, so the run id in it is that of the last such run.
std::optional<JournalBackup> RunJournal::BackupWithChecksum(int64_t size, const std::string& checksum) {
  const std::vector<Record> rows =
      JournalRows(*db_, Kind::JournalBackup, "TBAK_SUM = ? AND TBAK_SIZE = ?", {checksum, size});
  if (rows.empty()) return std::nullopt;
  const Record& rec = rows.back();
  return JournalBackup{rec.Long(col::TBAK_RUNID), rec.Text(col::TBAK_NAME),      rec.Long(col::TBAK_SIZE),
                       rec.Text(col::TBAK_SUM),   rec.Text(col::TBAK_PRACTICE), rec.Text(col::TBAK_WORKDIR)};
}

// Changes the state alone: no end time is set and no transaction is opened, so it can be part of a
// larger one.
bool RunJournal::SetState(int64_t runId, const std::string& state) {
  return db_->dbExecute(db_->Prefixed("UPDATE %sTESSEL_RUN SET TRUN_STATE = ? WHERE TRUN_ID = ?"), {state, runId});
}

std::set<int64_t> RunJournal::CommittedAccounts(int64_t runId) {
  std::set<int64_t> accounts;
  for (const Record& rec : JournalRows(*db_, Kind::JournalAccount, "TACC_RUNID = ?", {runId})) {
    accounts.insert(rec.Long(col::TACC_FROMACCID));
  }
  return accounts;
}

// Lines come in the order the accounts were recorded, and within an account in the order they were
// joined.
std::vector<ChartLine> RunJournal::ChartLines(int64_t runId) {
  std::vector<ChartLine> lines;
  for (const Record& rec : JournalRows(*db_, Kind::JournalAccount, "TACC_RUNID = ?", {runId})) {
    for (ChartLine& line : SplitChartLines(rec.Text(col::TACC_CHARTLINES))) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<JournalRun> RunJournal::AllRuns() {
  std::vector<JournalRun> runs;
  for (const Record& rec : JournalRows(*db_, Kind::JournalRun, "1 = 1", {})) runs.push_back(FromRecord(rec));
  return runs;
}

std::vector<ChartLine> RunJournal::ChartLinesOfFile(const std::string& chartFile) {
  std::vector<ChartLine> lines;
  // More than one run may have written to the same chart file. The runs are read in full before
  // the loop because ChartLines opens the same cursor for each of them.
  for (const Record& run : JournalRows(*db_, Kind::JournalRun, "TRUN_CHARTFILE = ?", {chartFile})) {
    for (ChartLine& line : ChartLines(run.Id())) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<JournalFile> RunJournal::MovedFiles(int64_t runId) {
  std::vector<JournalFile> files;
  for (const Record& rec : JournalRows(*db_, Kind::JournalFile, "TFIL_RUNID = ?", {runId})) {
    // The kind is not set here and keeps the default of JournalFile; CopiedPhotos names Photo
    // itself.
    files.push_back({rec.Long(col::TFIL_FROMACCID), rec.Text(col::TFIL_FROMPATH), rec.Text(col::TFIL_INTOPATH)});
  }
  return files;
}

std::vector<JournalFile> RunJournal::CopiedPhotos(int64_t runId) {
  std::vector<JournalFile> photos;
  for (const Record& rec : JournalRows(*db_, Kind::JournalPhoto, "TPHO_RUNID = ?", {runId})) {
    photos.push_back({rec.Long(col::TPHO_FROMACCID), rec.Text(col::TPHO_FROMPATH), rec.Text(col::TPHO_INTOPATH),
                      Kind::Photo});
  }
  return photos;
}

}  // namespace tessel
