/*
 * Holds what a run merged or wrote itself against the tallies the journal keeps per patient, and
 * adds a problem text for each difference. The tallies are scanned first, so a run without merged
 * medical records or policy notes costs no query. The rows needed are then read into maps keyed by
 * patient or record id, and one pass over the moved patients compares them. A failed query leaves
 * its own problem and switches off the comparisons that rest on it. All reads share one cursor, so
 * each is finished before the next opens.
 */
#include "merge/check/merged_rows.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "context/row_images.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// How many patients a difference names.
constexpr long kPatientsNamed = 20;

// The order matters: index 0 is slot 1, the queries select the codes in this order, and the same
// values index the fields of a journal image.
constexpr std::array<col::Medical, 5> kSlots = {col::MED_CODE1, col::MED_CODE2, col::MED_CODE3, col::MED_CODE4,
                                               col::MED_CODE5};

// A medical record's codes and note.
struct MedicalRow {
  int64_t id = 0;
  std::array<std::string, kSlots.size()> codes{};
  std::string note{};
  long Codes() const {
    long n = 0;
    for (const std::string& code : codes) n += code.empty() ? 0 : 1;
    return n;
  }
};

// A kind without an entry reads as a default tally, so callers need not tell it from one that
// counted nothing.
KindTally TallyOf(const JournalPatient& patient, Kind kind) {
  const auto found = patient.tallies.find(kind);
  return found == patient.tallies.end() ? KindTally{} : found->second;
}

std::string PatientPair(const JournalPatient& patient) {
  return "FROM patient " + std::to_string(patient.fromPatientId) + " (INTO patient " +
         std::to_string(patient.intoPatientId) + ")";
}

// Runs `sql` (the practice's table prefix put in) with `params` and hands
// every row to `take`; false (with a problem naming `what`) when it fails.
template <typename Take>
bool ForEachRow(GenDB& db, const std::string& what, const char* sql, const SqlParams& params, Take take,
                Verification* result) {
  // The fetch loop ends on any nonzero code, at the end of the rows as on an error, so Broken()
  // decides afterwards whether the read was complete. On false, `take` may already have seen some
  // rows, and what it gathered must not be used.
  if (db.dbOpenQuery(db.Prefixed(sql), cursor::kRows, params)) {
    for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
      take();
    }
    db.dbCloseQuery(cursor::kRows);
    if (!db.Broken()) return true;
  }
  result->problems.push_back("Cannot check " + what + ": " + db.LastError());
  return false;
}

std::string Text(GenDB& db, int column) {
  std::string text;
  db.dbGetField(column, text, cursor::kRows);
  return text;
}

// The first medical record of each patient: "SELECT MED_PATID, MED_ID,
// MED_CODE1 .. MED_CODE5[, MED_NOTE] ... ORDER BY MED_ID".
bool ReadFirstMedical(GenDB& db, const std::string& what, const char* sql, const SqlParams& params,
                      std::unordered_map<int64_t, MedicalRow>* rows, std::unordered_map<int64_t, long>* counts,
                      Verification* result) {
  // `counts` does two jobs: when it is set, the records of each patient are counted and the query
  // must also select MED_NOTE. The FROM read passes null and selects no note.
  return ForEachRow(
      db, what, sql, params,
      [&] {
        const int64_t patient = db.dbGetLong(1, cursor::kRows);
        // Counted before the early return, so that later records count too: records 12 and 40 of
        // one patient give id 12 and a count of 2.
        if (counts) ++(*counts)[patient];
        if (rows->count(patient) != 0) return;
        MedicalRow& row = (*rows)[patient];
        row.id = db.dbGetLong(2, cursor::kRows);
        // Columns 1 and 2 are the patient and the record id, so the codes are columns 3 to 7 and
        // the note is column 8.
        for (size_t i = 0; i < kSlots.size(); ++i) row.codes[i] = Text(db, static_cast<int>(i) + 3);
        if (counts) row.note = Text(db, static_cast<int>(kSlots.size()) + 3);
      },
      result);
}

// The medical records the run changed, as the journal holds them from
// before its first change.
bool ReadMedicalBefore(GenDB& into, int64_t runId, std::unordered_map<int64_t, MedicalRow>* before,
                       Verification* result) {
  return ForEachRow(
      into, "the medical records the run changed",
      "SELECT TBEF_ROWID, TBEF_IMAGE FROM %sTESSEL_BEFORE WHERE TBEF_RUNID = ? AND TBEF_TABLE = ? ORDER BY TBEF_ID",
      {runId, std::string(Describe(Kind::Medical).name)},
      [&] {
        const int64_t id = into.dbGetLong(1, cursor::kRows);
        // The images come in TBEF_ID order and the first one of a record wins; a later one would
        // already contain changes the run made.
        if (before->count(id) != 0) return;
        std::vector<std::string> fields;
        const std::string image = Text(into, 2);
        // Splits at the commas first and unescapes each piece after, so a comma that unescaping
        // yields stays inside its field. "7,A1,,x" gives four fields, the third empty; the last
        // piece runs to the end of the text.
        for (size_t at = 0;;) {
          const size_t comma = image.find(',', at);
          fields.push_back(UnescapeImageField(image.substr(at, comma == std::string::npos ? comma : comma - at)));
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        // The note's index has to exist before the fields are read by column, and this test covers
        // the code columns only while they come before MED_NOTE. A record skipped here has no
        // entry in `before`, so its slots are not compared.
        if (fields.size() <= static_cast<size_t>(col::MED_NOTE)) return;  // not an image of this layout
        MedicalRow& row = (*before)[id];
        row.id = id;
        for (size_t i = 0; i < kSlots.size(); ++i) row.codes[i] = fields[kSlots[i]];
        row.note = fields[col::MED_NOTE];
      },
      result);
}

// What is wrong with INTO's record `now` that the run merged FROM's record
// (`fromCodes` codes, -1 when FROM is gone) into; `before` as it was. "" when
// nothing is.
std::string SlotProblem(const MedicalRow& before, const MedicalRow& now, long fromCodes) {
  const std::string record = "the merged record MEDICAL " + std::to_string(now.id);
  long filled = 0;
  for (size_t i = 0; i < kSlots.size(); ++i) {
    // A slot that was empty may stay empty or be filled; one that held a code must hold the same
    // code now, so a cleared slot is a problem as well.
    if (before.codes[i].empty()) {
      filled += now.codes[i].empty() ? 0 : 1;
    } else if (now.codes[i] != before.codes[i]) {
      return record + " holds \"" + now.codes[i] + "\" in slot " + std::to_string(i + 1) + ", INTO held \"" +
             before.codes[i] + "\" there before the run; the codes INTO held stay in their slots";
    }
  }
  // An upper limit only: with one code in FROM's record, two newly filled slots are a problem,
  // while one or none passes. A negative `fromCodes` skips the test.
  if (fromCodes >= 0 && filled > fromCodes) {
    return record + " has " + std::to_string(filled) + " slot(s) filled by the run, FROM's record holds " +
           std::to_string(fromCodes) + " code(s); one slot at most for each FROM code is expected";
  }
  // An unchanged note passes, and so does any note where INTO's was empty before.
  if (!now.note.starts_with(before.note)) {
    return record + "'s note no longer begins with the note INTO held before the run; codes are only added to it";
  }
  return "";
}

}  // namespace

void ReconcileMergedRows(GenDB& into, GenDB* from, const RunReach& reach, Verification* result) {
  bool merges = false;
  bool makes = false;
  for (const JournalPatient& patient : reach.patients) {
    merges = merges || TallyOf(patient, Kind::Medical).merged != 0;
    makes = makes || TallyOf(patient, Kind::PatientNote).made != 0;
  }
  const auto start = reach.startIds.find(Kind::Medical);
  // Without a start id this is 0, so no record with a positive id counts as held and each merged
  // patient is reported with 0 records.
  const int64_t medicalStart = start == reach.startIds.end() ? 0 : start->second;
  std::unordered_map<int64_t, MedicalRow> intoMedical;
  std::unordered_map<int64_t, long> heldBefore;
  std::unordered_map<int64_t, MedicalRow> imaged;
  std::unordered_map<int64_t, MedicalRow> fromMedical;
  if (merges) {
    // Both reads must succeed, as the slot check compares the record now with its image from
    // before; if either fails, no medical record is checked.
    merges = ReadFirstMedical(into, "the medical records INTO held",
                              "SELECT MED_PATID, MED_ID, MED_CODE1, MED_CODE2, MED_CODE3, MED_CODE4, MED_CODE5, "
                              "MED_NOTE FROM %sMEDICAL WHERE MED_ID <= ? ORDER BY MED_ID",
                              {medicalStart}, &intoMedical, &heldBefore, result) &&
             ReadMedicalBefore(into, reach.runId, &imaged, result);
    if (merges && from && !ReadFirstMedical(*from, "FROM's medical records",
                                            "SELECT MED_PATID, MED_ID, MED_CODE1, MED_CODE2, MED_CODE3, MED_CODE4, "
                                            "MED_CODE5 FROM %sMEDICAL ORDER BY MED_ID",
                                            {}, &fromMedical, nullptr, result)) {
      // From here on FROM counts as gone: its codes are no longer compared, but INTO's slots and
      // notes still are.
      from = nullptr;
    }
  }
  const auto notesStart = reach.startIds.find(Kind::PatientNote);
  std::unordered_map<int64_t, long> policyNotes;
  if (makes) {
    // Picks notes by id and type alone, so the count is every INS note beyond the start id,
    // whatever its source. That is why it is only tested against 0 below and not held equal to the
    // tally.
    makes = ForEachRow(
        into, "the policy notes the run wrote",
        "SELECT PNOT_PATID FROM %sPATNOTE WHERE PNOT_ID > ? AND PNOT_TYPE = 'INS'",
        {notesStart == reach.startIds.end() ? int64_t{0} : notesStart->second},
        [&] { ++policyNotes[into.dbGetLong(1, cursor::kRows)]; }, result);
  }

  long differing = 0;
  // Counts each difference but names only the first 20, a limit the medical records and the policy
  // notes share.
  const auto name = [&](const JournalPatient& patient, const std::string& kind, const std::string& problem) {
    if (++differing <= kPatientsNamed) result->problems.push_back(kind + ": " + PatientPair(patient) + ": " + problem);
  };
  for (const JournalPatient& patient : reach.patients) {
    if (patient.intoPatientId == 0) continue;
    const KindTally medical = TallyOf(patient, Kind::Medical);
    if (merges && medical.merged != 0) {
      const auto held = heldBefore.find(patient.intoPatientId);
      const long records = held == heldBefore.end() ? 0 : held->second;
      // Has to come before the slot check: `records` above 0 guarantees that intoMedical has an
      // entry for the patient, since both maps are filled from the same rows. A record without a
      // journal image is not compared further.
      if (!patient.matched || medical.merged != 1 || records == 0) {
        name(patient, "MEDICAL",
             "the run merged " + std::to_string(medical.merged) + " FROM record(s) into INTO's own" +
                 (patient.matched ? "" : " for a patient it added") + ", INTO held " + std::to_string(records) +
                 " record(s) of the patient before the run; one record into one held is expected");
      } else if (const MedicalRow& now = intoMedical[patient.intoPatientId]; imaged.count(now.id) != 0) {
        const auto fromRow = fromMedical.find(patient.fromPatientId);
        // -1 means FROM cannot be asked, 0 that it holds no record for the patient, which allows
        // no slot to be filled.
        const long fromCodes = !from ? -1 : fromRow == fromMedical.end() ? 0 : fromRow->second.Codes();
        const std::string problem = SlotProblem(imaged[now.id], now, fromCodes);
        if (!problem.empty()) name(patient, "MEDICAL", problem);
      }
    }
    const KindTally notes = TallyOf(patient, Kind::PatientNote);
    if (makes && notes.made != 0) {
      const auto found = policyNotes.find(patient.intoPatientId);
      const long written = found == policyNotes.end() ? 0 : found->second;
      // A note tallied as not written excuses its absence: made 1, not written 1 and none found
      // passes, while made 1, not written 0 and none found is a problem.
      if (notes.made > 1 || (notes.notWritten == 0 && written == 0)) {
        name(patient, "PATNOTE",
             "the run made " + std::to_string(notes.made) + " policy note(s), INTO holds " + std::to_string(written) +
                 " INS note(s) the run added for it; one note at most, written as an INS note, is expected");
      }
    }
  }
  // With 23 differences, 20 are named above and this line reports 3 more.
  if (differing > kPatientsNamed) {
    result->problems.push_back(std::to_string(differing - kPatientsNamed) +
                               " more moved patient(s) whose merged medical records or policy notes differ");
  }
}

}  // namespace tessel
