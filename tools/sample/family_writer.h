#pragma once
// Writes a family into a sample practice: the account, its patients with
// their chart numbers and chart patient rows (linked both ways), the
// patient-employer links and the family's insurance (family insurances and
// the dependent links of everyone they cover, in coverage order).

#include <vector>

#include "tools/sample/history_writer.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/practice_store.h"
#include "tools/sample/sample_family.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

class FamilyWriter {
 public:
  FamilyWriter(PracticeStore& store, const PracticeRefs& refs);

  // Writes `family` and returns the ids of its members, in member order.
  // Failures are kept in the store.
  std::vector<PatientKeys> Write(SampleRandom& rng, const Family& family);

  // The largest chart number handed out so far.
  long lastChart() const { return lastChart_; }
  long accounts() const { return accounts_; }
  long patients() const { return patients_; }

 private:
  void WriteInsurance(SampleRandom& rng, const Family& family, const std::vector<PatientKeys>& keys);

  PracticeStore& store_;
  const PracticeRefs& refs_;
  long lastChart_;
  long accounts_ = 0;
  long patients_ = 0;
};

}  // namespace tessel::sample
