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

// Rows a seek reads at a time: the first patient that passes the filter is
// nearly always among them.
constexpr int64_t kSeekRows = 8;

// Who may be sampled: in FROM the patients not deleted, in INTO those that
// can be candidates, as for matching (not brought in by a merge either).
struct Filter {
  bool intoCandidates = false;
};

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

}  // namespace

SqlQuery PatientSeekQuery(GenDB& db, int64_t from, bool descending) {
  return {"SELECT " + FactColumns() + ", COALESCE(PAT_DELETE_DATE, -1), COALESCE(LENGTH(PAT_OLDHSCNUM), -1) FROM " + db.dbTablePrefix() +
              "PATIENT WHERE PAT_ID " + (descending ? "<=" : ">=") + " ? ORDER BY PAT_ID" +
              (descending ? " DESC" : "") + " LIMIT " + std::to_string(kSeekRows),
          {from}};
}

namespace {

// The first patient passing `filter` from `from` on (or down from it) into
// *row. False when there is none or a query fails (then LastError says so).
bool SeekPatient(GenDB& db, int64_t from, bool descending, Filter filter, Record* row) {
  const int facts = FactColumnCount();
  for (int64_t at = from;;) {
    const SqlQuery query = PatientSeekQuery(db, at, descending);
    if (!db.dbOpenQuery(query.sql, cursor::kCandidates, query.params)) return false;
    int64_t rows = 0;
    bool found = false;
    for (int rc = db.dbFetch(Fetch::First, cursor::kCandidates); rc == 0 && !found;
         rc = db.dbFetch(Fetch::Next, cursor::kCandidates)) {
      ++rows;
      *row = Record(Kind::Patient);
      ReadFactColumns(db, cursor::kCandidates, row);
      at = row->Id() + (descending ? -1 : 1);
      found = db.dbGetLong(facts + 1, cursor::kCandidates) == 0 &&
              (!filter.intoCandidates || db.dbGetLong(facts + 2, cursor::kCandidates) == 0);
    }
    db.dbCloseQuery(cursor::kCandidates);
    if (found) return true;
    if (rows < kSeekRows || !db.LastError().empty()) return false;
  }
}

// Up to `count` different patients passing `filter`, drawn over the PAT_ID
// range; *span gets the size of the range. The seeks of each round of
// draws are read ahead together. False when a query fails.
bool SamplePatients(GenDB& db, Filter filter, size_t count, Draws& draws, std::vector<Record>* sample, long* span,
                    std::string* error) {
  sample->clear();
  *span = 0;
  db.ClearError();
  const auto failed = [&] {
    *error = "Cannot read the patients of " + db.Location() + ": " + db.LastError();
    return false;
  };
  Record first, last;
  if (!SeekPatient(db, std::numeric_limits<int32_t>::min(), false, filter, &first) ||
      !SeekPatient(db, std::numeric_limits<int32_t>::max(), true, filter, &last)) {
    return db.LastError().empty() ? true : failed();  // no patient at all
  }
  const int64_t low = first.Id();
  const uint64_t width = static_cast<uint64_t>(last.Id() - low) + 1;
  *span = static_cast<long>(width);
  std::vector<int64_t> seen;
  std::vector<int64_t> round;
  std::vector<SqlQuery> ahead;
  for (size_t drawn = 0; drawn < count * kDrawsPerPatient && sample->size() < count;) {
    round.clear();
    ahead.clear();
    for (size_t i = sample->size(); i < count && drawn < count * kDrawsPerPatient; ++i, ++drawn) {
      round.push_back(low + static_cast<int64_t>(draws.Next() % width));
      if (db.ReadsBeforeWriting()) ahead.push_back(PatientSeekQuery(db, round.back(), false));
    }
    if (!ahead.empty()) db.dbReadBeforeWriting(ahead);
    for (const int64_t at : round) {
      Record row;
      if (!SeekPatient(db, at, false, filter, &row)) {
        if (!db.LastError().empty()) return failed();
        continue;
      }
      if (std::find(seen.begin(), seen.end(), row.Id()) != seen.end()) continue;
      seen.push_back(row.Id());
      sample->push_back(std::move(row));
    }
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
  if (!SamplePatients(from, Filter{}, kCalibrationPatients, draws, &fromSample, &fromSpan, error) ||
      !SamplePatients(into, Filter{.intoCandidates = true}, kRandomPairPatients, draws, &intoSample,
                      &evidence->intoPatients, error)) {
    return false;
  }

  std::vector<PatientFacts> intoFacts;
  for (const Record& patient : intoSample) intoFacts.push_back(FactsOf(patient));
  const size_t fromPaired = std::min(fromSample.size(), kRandomPairPatients);
  for (size_t i = 0; i < fromPaired; ++i) {
    const PatientFacts fromFacts = FactsOf(fromSample[i]);
    for (const PatientFacts& other : intoFacts) evidence->randomPairs.push_back(Compare(fromFacts, other));
  }

  // The candidates of the sampled FROM patients, and those of the sampled
  // INTO patients in INTO itself, in one search.
  std::vector<Record> sought = fromSample;
  sought.insert(sought.end(), intoSample.begin(), intoSample.end());
  CandidateSearch search(into, today);
  std::vector<std::vector<Record>> candidates;
  if (!search.FindAll(sought, &candidates)) {
    *error = "Cannot read the patients of " + into.Location() + ": " + into.LastError();
    return false;
  }
  for (size_t i = 0; i < fromSample.size(); ++i) {
    const PatientFacts fromFacts = FactsOf(fromSample[i]);
    std::vector<Comparison>& compared = evidence->calibration.emplace_back();
    for (const Record& candidate : candidates[i]) compared.push_back(Compare(fromFacts, FactsOf(candidate)));
  }
  for (size_t i = 0; i < intoSample.size(); ++i) {
    for (const Record& candidate : candidates[fromSample.size() + i]) {
      if (candidate.Id() != intoSample[i].Id()) evidence->intoPairs.push_back(Compare(intoFacts[i], FactsOf(candidate)));
    }
  }
  return true;
}

}  // namespace tessel
