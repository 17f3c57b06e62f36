#pragma once
// What a merge run reached, as INTO's run journal holds it: the FROM accounts
// whose transaction committed and their FROM patients (each with the INTO
// patient it was added as or merged into, its chart patients and what became
// of its records), with the ids INTO held when the run started. The check
// after the merge counts the FROM rows of exactly these.

#include <cstdint>
#include <vector>

#include "context/run_journal.h"
#include "context/start_ids.h"

namespace tessel {

struct RunReach {
  StartIds startIds;          // the largest id of each INTO table when the run started
  bool haveStartIds = false;  // false when they could not be read
  bool journaled = false;                 // read from the journal's run (ReadRunReach)
  bool everyKind = true;                  // its tallies cover every kind (CountsEveryKind): false for a run
                                          // an older build began
  int64_t runId = 0;                      // that run
  std::vector<int64_t> accounts;          // committed FROM accounts
  std::vector<JournalPatient> patients;   // their FROM patients; intoPatientId 0 = not moved
  std::vector<JournalFile> files;         // the documents moved and the photos copied with them
};

// The accounts and patients of run `runId` in `journal`, over all its parts.
void ReadRunReach(RunJournal& journal, int64_t runId, RunReach* reach);

}  // namespace tessel
