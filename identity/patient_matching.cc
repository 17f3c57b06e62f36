#include "identity/patient_matching.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "identity/double_metaphone.h"
#include "identity/patient_queries.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/levenshtein.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// The fields that confirm a candidate, in the order they are tried.
constexpr std::array<col::Patient, 5> kConfirmationFields = {
    col::PAT_ADDR1, col::PAT_HPHONE, col::PAT_WPHONE, col::PAT_OPHONE, col::PAT_MOBILE};

// First name directly followed by last name, as stored.
std::string FullName(const Record& patient) {
  return patient.Text(col::PAT_FNAME) + patient.Text(col::PAT_LNAME);
}

// The phonetic keys of a name (UTF-8), primary then alternate.
std::vector<std::string> PhoneticKeys(const std::string& name) {
  std::vector<std::string> keys;
  DoubleMetaphone(ToWindows1252(name), keys);
  return keys;
}

// Mode 1: the distance of the two key pairs; logs both names and their keys.
unsigned PhoneticDistance(const MergeContext& ctx, const Record& candidate, const std::string& fromName,
                          const std::vector<std::string>& fromKeys) {
  const std::string candidateName = FullName(candidate);
  const std::vector<std::string> keys = PhoneticKeys(candidateName);
  ctx.WriteLog("DOUBLE METAPHONE : Key1: " + candidateName + " Code1: " + keys[0] + " " + keys[1] +
                   " Key2: " + fromName + " Code2: " + fromKeys[0] + " " + fromKeys[1],
               candidate.Text(col::PAT_CHARTNO).c_str());
  return Levenshtein(keys[0] + keys[1], fromKeys[0] + fromKeys[1]);
}

// Modes 2 and 3: 0 for the same first or listed name spelling, else the
// distance of the spelled first+last names.
unsigned SpelledDistance(const Record& candidate, const Record& fromPatient) {
  if (candidate.Text(col::PAT_FNAME) == fromPatient.Text(col::PAT_FNAME) ||
      candidate.Text(col::PAT_PNAME) == fromPatient.Text(col::PAT_PNAME)) {
    return 0;
  }
  return Levenshtein(FullName(candidate), FullName(fromPatient));
}

// True when an address line or phone of the candidate is set and equal,
// ignoring case, to the FROM patient's.
bool Confirmed(const Record& candidate, const Record& fromPatient) {
  for (const col::Patient field : kConfirmationFields) {
    const std::string& value = candidate.Text(field);
    if (!value.empty() && EqualsIgnoreCaseAscii(value, fromPatient.Text(field))) return true;
  }
  return false;
}

// The name, birth date and address part of the match line for one side.
std::string MatchSide(const Record& patient) {
  return patient.Text(col::PAT_PNAME) + " " + patient.Text(col::PAT_LNAME) + " " +
         std::to_string(patient.Long(col::PAT_BIRTHDATE)) + " " + patient.Text(col::PAT_ADDR1);
}

// The match mode: CheckAccuracy, 3 unless it is 1 or 2.
int MatchMode(MergeContext& ctx) {
  if (ctx.CheckAccuracy != 1 && ctx.CheckAccuracy != 2) ctx.CheckAccuracy = 3;
  return ctx.CheckAccuracy;
}

// The match query of `fromPatient` in `mode`.
SqlQuery MatchQuery(MergeContext& ctx, int mode, const Record& fromPatient) {
  const std::string& sex = fromPatient.Text(col::PAT_SEX);
  return PatientMatchQuery(*ctx.IntoDb, mode, fromPatient, sex.empty() ? "U" : sex);
}

// The ids the match query of `fromPatient` finds, in its order; nothing,
// with *error, when it fails.
std::optional<std::vector<int64_t>> CandidateIds(MergeContext& ctx, int mode, const Record& fromPatient,
                                                 std::string* error) {
  const SqlQuery query = MatchQuery(ctx, mode, fromPatient);
  GenDB& db = *ctx.IntoDb;
  if (!db.dbOpenQuery(query.sql, cursor::kRows, query.params)) {
    *error = db.LastError();
    return std::nullopt;
  }
  std::vector<int64_t> ids;
  for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
    ids.push_back(db.dbGetLong(1, cursor::kRows));
  }
  db.dbCloseQuery(cursor::kRows);
  return ids;
}

// The records of candidates `ids`, read together where the engine can.
void ReadCandidatesAhead(GenDB& into, const std::vector<int64_t>& ids) {
  if (ids.size() < 2 || !into.ReadsBeforeWriting()) return;
  std::vector<SqlQuery> queries;
  for (const int64_t id : ids) queries.push_back(RecordByIdQuery(into, Kind::Patient, id));
  into.dbReadBeforeWriting(queries);
}

// The first of candidates `ids` (or the query's failure, `found` empty)
// that passes the name distance and is confirmed, logged; 0 when none does.
long MatchAmong(MergeContext& ctx, int mode, const Record& fromPatient,
                const std::optional<std::vector<int64_t>>& found, const std::string& error) {
  if (!found) {
    ctx.WriteLog("Patient match query failed: " + error, fromPatient.Text(col::PAT_CHARTNO).c_str());
    return 0;
  }
  // The FROM side of mode 1 is the same for every candidate.
  const std::string fromName = FullName(fromPatient);
  const std::vector<std::string> fromKeys = mode == 1 ? PhoneticKeys(fromName) : std::vector<std::string>{};
  for (const int64_t id : *found) {
    const Record* loaded = ctx.IntoPersInfo.DBFindRecById(id);
    if (!loaded) continue;
    const Record candidate = *loaded;

    const unsigned r1 = mode == 1 ? PhoneticDistance(ctx, candidate, fromName, fromKeys)
                                  : SpelledDistance(candidate, fromPatient);
    if (static_cast<long>(r1) >= ctx.Threshold) continue;
    if (!Confirmed(candidate, fromPatient)) continue;

    ++ctx.Counters.MergedCount;
    ctx.WriteLog("*** PATIENT MATCH " + std::to_string(ctx.Counters.MergedCount) + " : FROM " + MatchSide(fromPatient) +
                     " TO: " + MatchSide(candidate) + " R1=" + std::to_string(r1),
                 candidate.Text(col::PAT_CHARTNO).c_str());
    return static_cast<long>(candidate.Id());
  }
  return 0;
}

}  // namespace

long MatchPatient(MergeContext& ctx, const Record& fromPatient) {
  return MatchPatients(ctx, std::span<const Record>(&fromPatient, 1)).front();
}

std::vector<long> MatchPatients(MergeContext& ctx, std::span<const Record> fromPatients) {
  GenDB& into = *ctx.IntoDb;
  const int mode = MatchMode(ctx);
  // Nothing is written while they are matched: every query first, then the
  // records of all their candidates, each read together where the engine
  // can; the log lines come in the order of the patients.
  if (fromPatients.size() > 1 && into.ReadsBeforeWriting()) {
    std::vector<SqlQuery> queries;
    for (const Record& patient : fromPatients) queries.push_back(MatchQuery(ctx, mode, patient));
    into.dbReadBeforeWriting(queries);
  }
  std::vector<std::optional<std::vector<int64_t>>> found;
  std::vector<std::string> errors(fromPatients.size());
  std::vector<int64_t> allIds;
  for (size_t i = 0; i < fromPatients.size(); ++i) {
    found.push_back(CandidateIds(ctx, mode, fromPatients[i], &errors[i]));
    if (found.back()) allIds.insert(allIds.end(), found.back()->begin(), found.back()->end());
  }
  ReadCandidatesAhead(into, allIds);
  std::vector<long> intoIds;
  for (size_t i = 0; i < fromPatients.size(); ++i) {
    intoIds.push_back(MatchAmong(ctx, mode, fromPatients[i], found[i], errors[i]));
  }
  return intoIds;
}

}  // namespace tessel
