#pragma once
// A moved patient's insurance as readable text: the "INS" patient note.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "merge/insurance/coverage_list.h"
#include "platform/util/dates.h"

namespace tessel {

// What is left of one covered person's amounts, in cents, with the next
// reset date of each (0 = none).
struct CoverageSummary {
  struct Amount {
    std::string name;  // category code, or range name
    long amount = 0;
    LDate reset = 0;
  };
  long patientLimit = 0;
  LDate patientLimitReset = 0;
  long familyLimit = 0;
  LDate familyLimitReset = 0;
  std::vector<Amount> categories;  // the first 4 category slots with an amount, in slot order
  std::vector<Amount> ranges;      // every range slot with a line number and an amount
};

// Fills `summary` from dependent link `link` of family insurance `insurance`
// on FROM policy `policy`, whose ranges (POLRGE, in id order) are `ranges`:
// the patient limit, the family limit, the categories and the ranges that
// have an amount, each with its next reset date from today's year and month.
// A category's or range's period is that of the first range row of its
// category or line number, else the policy's. True when at least one amount
// was filled.
bool BuildCoverageSummary(CoverageSummary& summary, const Record& link, const Record& policy,
                          const Record& insurance, const std::vector<Record>& ranges, LDate today);

// Writes the coverages of the FROM patient current in FromPersInfo (read into
// `coverages`), except those whose dependent link is in `inTables`, as one
// "INS" note of the INTO patient current in IntoPersInfo, logging
// "*** POLICY NOTE: <INTO patient id>". Each coverage is numbered by its
// place in the coverage order, the fourth and later ones too; a patient with
// nothing to write gets no note. `matched` is not used: a merged patient's
// note is an added patient's. A note that cannot be written is logged with
// the dependent links it held.
void WritePolicyNote(MergeContext& ctx, bool matched, const CoverageList& coverages,
                     const std::set<int64_t>& inTables);

}  // namespace tessel
