#pragma once
// The counters of a merge run. They roll back with an account: the driver
// keeps a copy before each INTO transaction and puts it back when the
// transaction is rolled back, so every count speaks of committed rows only.

#include <map>

#include "platform/records/kinds.h"

namespace tessel {

// What the rows of one record kind came to: added to INTO, left out as
// duplicates of INTO rows (a "*** DUP" line each), or not written (a
// "*** NOT WRITTEN" line each).
struct KindTally {
  long added = 0;
  long duplicates = 0;
  long notWritten = 0;
  bool operator==(const KindTally&) const = default;
};

struct RunCounters {
  int MergedCount = 0;  // FROM patients matched to an INTO patient
  int AddedCount = 0;   // FROM patients added as new INTO patients
  int FamilyCount = 0;  // families kept or split
  int PolicyCount = 0;  // policies added to INTO

  std::map<Kind, KindTally> byKind;
  KindTally& Of(Kind kind) { return byKind[kind]; }

  bool operator==(const RunCounters&) const = default;
};

}  // namespace tessel
