#pragma once
// How the merge about to run starts, decided before any task runs (the
// double-merge guard and the resume question): a new run, or the resume of
// an interrupted one. The merge driver records the run in the run journal
// under this plan.

#include <cstdint>
#include <map>
#include <string>

namespace tessel {

struct MergeStart {
  // The FROM practice as the journal knows it (see FromPracticeIdentity).
  std::string from{};
  // Resume the journal's run `runId`: skip its committed accounts and go on
  // from its counters. Otherwise a new run, whose id the driver sets here.
  bool resume = false;
  int64_t runId = 0;
  // A new run that replaces an interrupted one (--restart): that run is
  // marked stopped when the new one starts. 0 = none.
  int64_t replacesRunId = 0;
  // The settings that shape the result as TESSEL.ini and the ticked tiers
  // give them, before any question changed one (ResultSettings); "" = not
  // taken yet (the merge takes them as it starts).
  std::string settings{};
  // The answers to the checks before the merge, by question (true = Yes):
  // journaled with the run, so that its resume takes them instead of asking
  // again.
  std::map<std::string, bool> answers{};
  // The file name of the copy of INTO made before the run first wrote
  // (in TesselBackups/ of the working folder); "" = none.
  std::string backup{};
  // Its size, checksum and the title of the practice it copies.
  int64_t backupSize = 0;
  std::string backupChecksum{};
  std::string backupPractice{};
};

}  // namespace tessel
