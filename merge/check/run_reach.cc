/*
 * Fills a RunReach from the journal, documents first and copied photos after them; startIds,
 * haveStartIds and everyKind are not touched and remain the caller's to set.
 */
#include "merge/check/run_reach.h"

namespace tessel {

void ReadRunReach(RunJournal& journal, int64_t runId, RunReach* reach) {
  reach->journaled = true;
  reach->runId = runId;
  const std::set<int64_t> accounts = journal.CommittedAccounts(runId);
  reach->accounts.assign(accounts.begin(), accounts.end());
  reach->patients = journal.Patients(runId);
  reach->files = journal.MovedFiles(runId);
  for (JournalFile& photo : journal.CopiedPhotos(runId)) reach->files.push_back(std::move(photo));
}

}  // namespace tessel
