#pragma once
// The counters of a merge run. They roll back with an account: the driver
// keeps a copy before each INTO transaction and puts it back when the
// transaction is rolled back, so every count speaks of committed rows only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/records/kinds.h"

namespace tessel {

// What the FROM rows of one record kind came to: added to INTO, left out as
// duplicates of INTO rows (a "*** DUP" line each), not written (a
// "*** NOT WRITTEN" line each), or left out by the transfer's own rule (an
// empty note, a booked appointment beyond the date limit, the members of a
// record that could not be written...).
struct KindTally {
  long added = 0;
  long duplicates = 0;
  long notWritten = 0;
  long leftOut = 0;
  long Accounted() const { return added + duplicates + notWritten + leftOut; }
  bool operator==(const KindTally&) const = default;
};

// How many "*** NOT WRITTEN" lines the counters keep for the run report; the
// run log holds them all.
inline constexpr size_t kNotWrittenKept = 200;

struct RunCounters {
  int MergedCount = 0;  // FROM patients matched to an INTO patient
  int AddedCount = 0;   // FROM patients added as new INTO patients
  int FamilyCount = 0;  // families kept or split
  int KeptFamilies = 0;   // of those, kept with the INTO family of their guarantor
  int SplitFamilies = 0;  // and split off into an account of their own
  int PolicyCount = 0;  // policies added to INTO

  std::map<Kind, KindTally> byKind;
  KindTally& Of(Kind kind) { return byKind[kind]; }

  // The FROM rows refused as read ("*** NOT READ"), each counted once
  // however often a transfer reads it.
  std::set<std::pair<Kind, int64_t>> notRead;

  // The same tallies per FROM patient of the account being merged (the
  // patient current when each record was counted, 0 for none), for the run
  // journal; the driver empties them before each account.
  std::map<int64_t, std::map<Kind, KindTally>> accountByPatient;

  // The first kNotWrittenKept "*** NOT WRITTEN" lines (with their prefix),
  // and how many more the run log holds.
  std::vector<std::string> notWrittenLines;
  long notWrittenBeyond = 0;
  void KeepNotWritten(std::string line) {
    if (notWrittenLines.size() < kNotWrittenKept) {
      notWrittenLines.push_back(std::move(line));
    } else {
      ++notWrittenBeyond;
    }
  }

  // Documents and photos left in FROM because a folder was missing (the
  // first kNotWrittenKept, each "<chart number> <file> : <why>"), and how many
  // in all: a problem the run's end and its report name.
  std::vector<std::string> leftBehindLines;
  long leftBehind = 0;
  void KeepLeftBehind(std::string line) {
    if (leftBehindLines.size() < kNotWrittenKept) leftBehindLines.push_back(std::move(line));
    ++leftBehind;
  }

  bool operator==(const RunCounters&) const = default;
};

}  // namespace tessel
