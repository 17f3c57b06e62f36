#pragma once
// Writes a whole sample working folder: the settings files, the FROM and
// INTO practices family by family (so memory stays flat however many
// patients are asked for) and their document and photo folders.

#include <string>

#include "tools/sample/sample_options.h"

namespace tessel::sample {

struct SampleSummary {
  long fromPatients = 0;
  long fromAccounts = 0;
  long intoPatients = 0;
  long intoAccounts = 0;
  long twins = 0;  // INTO patients that are FROM patients too
  long rows = 0;
  double seconds = 0;
};

// Writes the folder `options.dir`, which must not exist or be empty. False
// with *error when it exists with something in it, or when anything fails;
// what the run had written is then removed again, so a failed run leaves
// the folder as it found it.
[[nodiscard]] bool BuildSample(const SampleOptions& options, SampleSummary* summary, std::string* error);

}  // namespace tessel::sample
