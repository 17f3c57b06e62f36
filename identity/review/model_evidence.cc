#include "identity/review/model_evidence.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "identity/review/candidate_search.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

constexpr uint64_t kSeed = 0x7e55e1a11ce5eedULL;
// Draws per wanted patient before a small practice is taken as sampled.
constexpr size_t kDrawsPerPatient = 3;

constexpr const char* kFromFilter = "PAT_DELETE_DATE = 0";
constexpr const char* kIntoFilter = "PAT_DELETE_DATE = 0 AND LENGTH(PAT_OLDHSCNUM) = 0";

// splitmix64: small, and the same numbers on every machine.
class Draws {
 public:
  explicit Draws(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

// The statement of SeekPatient: the first patient of `filter` from a PAT_ID
// on, or the last.
std::string SeekSql(GenDB& db, const std::string& filter, bool descending) {
  return "SELECT " + FactColumns() + " FROM " + db.dbTablePrefix() + "PATIENT WHERE PAT_ID >= ? AND " + filter +
         " ORDER BY PAT_ID" + (descending ? " DESC" : "") + " LIMIT 1";
}

// The first PAT_ID at or after `atLeast` of the patients that `sql` (SeekSql)
// seeks, with the columns the comparisons read in *row. False when there is
// none or the query fails (then LastError says so).
bool SeekPatient(GenDB& db, const std::string& sql, int64_t atLeast, Record* row) {
  if (!db.dbOpenQuery(sql, cursor::kCandidates, {atLeast})) return false;
  const bool found = db.dbFetch(Fetch::First, cursor::kCandidates) == 0;
  if (found) {
    *row = Record(Kind::Patient);
    ReadFactColumns(db, cursor::kCandidates, row);
  }
  db.dbCloseQuery(cursor::kCandidates);
  return found;
}

// Up to `count` different patients passing `filter`, drawn over the PAT_ID
// range; *span gets the size of the range. False when a query fails.
bool SamplePatients(GenDB& db, const std::string& filter, size_t count, Draws& draws, std::vector<Record>* sample,
                    long* span, std::string* error) {
  sample->clear();
  *span = 0;
  db.ClearError();
  // PAT_ID is a 32-bit number on every engine.
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  const std::string forward = SeekSql(db, filter, false);
  Record first, last;
  if (!SeekPatient(db, forward, kLowest, &first) || !SeekPatient(db, SeekSql(db, filter, true), kLowest, &last)) {
    if (db.LastError().empty()) return true;  // no patient at all
    *error = "Cannot read the patients of " + db.Location() + ": " + db.LastError();
    return false;
  }
  const int64_t low = first.Id();
  const uint64_t width = static_cast<uint64_t>(last.Id() - low) + 1;
  *span = static_cast<long>(width);
  std::vector<int64_t> seen;
  for (size_t draw = 0; draw < count * kDrawsPerPatient && sample->size() < count; ++draw) {
    Record row;
    const int64_t at = low + static_cast<int64_t>(draws.Next() % width);
    if (!SeekPatient(db, forward, at, &row)) {
      if (!db.LastError().empty()) {
        *error = "Cannot read the patients of " + db.Location() + ": " + db.LastError();
        return false;
      }
      continue;
    }
    if (std::find(seen.begin(), seen.end(), row.Id()) != seen.end()) continue;
    seen.push_back(row.Id());
    sample->push_back(std::move(row));
  }
  return true;
}

}  // namespace

bool GatherEvidence(GenDB& from, GenDB& into, LDate today, ModelEvidence* evidence, std::string* error) {
  *evidence = ModelEvidence{};
  Draws draws(kSeed);
  std::vector<Record> fromSample;
  std::vector<Record> intoSample;
  long fromSpan = 0;
  if (!SamplePatients(from, kFromFilter, kCalibrationPatients, draws, &fromSample, &fromSpan, error) ||
      !SamplePatients(into, kIntoFilter, kRandomPairPatients, draws, &intoSample, &evidence->intoPatients, error)) {
    return false;
  }

  std::vector<PatientFacts> intoFacts;
  for (const Record& patient : intoSample) intoFacts.push_back(FactsOf(patient));
  const size_t fromPaired = std::min(fromSample.size(), kRandomPairPatients);
  for (size_t i = 0; i < fromPaired; ++i) {
    const PatientFacts fromFacts = FactsOf(fromSample[i]);
    for (const PatientFacts& other : intoFacts) evidence->randomPairs.push_back(Compare(fromFacts, other));
  }

  CandidateSearch search(into, today);
  std::vector<std::vector<Record>> candidates;
  if (!search.FindAll(fromSample, &candidates)) {
    *error = "Cannot read the patients of " + into.Location() + ": " + into.LastError();
    return false;
  }
  for (size_t i = 0; i < fromSample.size(); ++i) {
    const PatientFacts fromFacts = FactsOf(fromSample[i]);
    std::vector<Comparison>& compared = evidence->calibration.emplace_back();
    for (const Record& candidate : candidates[i]) compared.push_back(Compare(fromFacts, FactsOf(candidate)));
  }
  return true;
}

}  // namespace tessel
