#pragma once
// What the check after a merge (or the verify task) found: problems in INTO,
// the FROM patients no active account reaches, and per record kind the FROM
// rows of the moved patients against what became of them.

#include <map>
#include <string>
#include <vector>

#include "context/run_counters.h"
#include "platform/records/kinds.h"

namespace tessel {

// One record kind: FROM rows of the moved patients (-1 when not counted),
// what the transfers did with them, and the INTO rows beyond the start ids
// (-1 when not counted).
struct KindCount {
  Kind kind{};
  long fromRows = -1;
  KindTally tally{};
  long intoRows = -1;
};

struct Verification {
  std::string scope{};                 // which INTO rows were checked, in words
  std::vector<std::string> problems{};  // each one sentence, naming table, row and what is wrong
  long rowsChecked = 0;                // rows beyond the start ids that were looked at
  std::map<Kind, long> rowsBeyond{};   // the same per practice table
  long documentsChecked = 0;           // document rows whose file was looked for
  long photosChecked = 0;              // photo rows likewise
  std::vector<std::string> unreached{};  // FROM patients no active account reaches
  long unreachedCount = 0;             // all of them (unreached lists at most a few hundred)
  std::string withoutFrom{};           // which checks FROM's absence left out, in words ("" = none)
  bool countsChecked = false;          // the count per kind was made (a merge's check only)
  std::vector<KindCount> counts{};     // per kind, in table order
  double seconds = 0;                  // how long the check took
  bool sound() const { return problems.empty(); }
};

}  // namespace tessel
