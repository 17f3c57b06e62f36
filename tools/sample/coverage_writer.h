#pragma once
// Coverages beyond a family's plans, for the cases the merge orders and
// reports: a holder's second own coverage through the employer of a second
// job (its order left open, so the preferred employer decides), a few holders
// with four coverages, and a few links to a family insurance deleted long
// ago. Drawn from a random stream of their own, so the rest of the sample is
// the same with or without them.

#include <cstdint>
#include <vector>

#include "tools/sample/history_writer.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/practice_store.h"
#include "tools/sample/sample_family.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

class CoverageWriter {
 public:
  CoverageWriter(PracticeStore& store, const PracticeRefs& refs, uint64_t seed);

  // Adds the extra coverages of `family`, written with the ids `keys`.
  void Write(const Family& family, const std::vector<PatientKeys>& keys);

 private:
  // A family insurance of `holder` on policy `policy` covering the holder
  // alone, with the coverage-order character `order` ('\0': none).
  void AddOwnCoverage(int64_t holder, size_t policy, long startDate, char order);

  PracticeStore& store_;
  const PracticeRefs& refs_;
  SampleRandom rng_;
  int64_t goneInsurance_ = 9000000;  // ids no family insurance has
};

}  // namespace tessel::sample
