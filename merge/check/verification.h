#pragma once
// The check after a merge: is what the run added to INTO complete and sound?
// It looks only at the rows beyond the ids INTO held when the run started:
// every owner column of those rows names a row that INTO holds, the chart
// and claim numbers of those rows are each carried once in the whole of INTO,
// and FROM patients that no active account reaches (and so were never moved)
// are named.

#include <string>
#include <vector>

#include "context/pending_commit.h"
#include "context/start_ids.h"
#include "context/verification_result.h"
#include "platform/db/gen_db.h"

namespace tessel {

// The owner columns of the rows of `into` beyond `start`, and the uniqueness
// of their chart and claim numbers. A query that fails is itself a problem.
void VerifyOwners(GenDB& into, const StartIds& start, Verification* result);
// Chart numbers repeated under ChartMode 0 or 2 (`chartMode`) are named as
// made by the chart mode.
void VerifyUniqueNumbers(GenDB& into, const StartIds& start, int chartMode, Verification* result);

// The owner columns of the added rows that must name an owner and are 0.
void VerifyRequiredOwners(GenDB& into, const StartIds& start, Verification* result);
// The chart links of the added claim and plan treatments and patient notes
// name a chart row of their own patient's chart patient.
void VerifyChartLinks(GenDB& into, const StartIds& start, Verification* result);
// The added patients have a chart number and the added claims a claim number.
void VerifyNumbersGiven(GenDB& into, const StartIds& start, Verification* result);

// Every document the run moved and every photo it copied (`files`, from the
// journal) is in INTO's folder (a document's in its patient's folder under
// `intoDocumentDir`, a photo's in `intoPhotoDir`) and a row the run added
// (beyond `start`) names it. A moved document still in FROM's folder as well
// is VerifyMovesFinished's; a photo's FROM file stays. Not for a preview,
// which moves no file.
void VerifyMovedFiles(GenDB& into, const StartIds& start, const std::vector<JournalFile>& files,
                      const std::string& intoDocumentDir, const std::string& intoPhotoDir, Verification* result);

// Every document row of `into` beyond `start` (not marked deleted) names a
// file that exists in its patient's folder under `intoDocumentDir`. Without
// `filesMoved` (a preview, which copies no file) the rows are counted and
// their files not looked for.
void VerifyDocumentFiles(GenDB& into, const StartIds& start, const std::string& intoDocumentDir, bool filesMoved,
                         Verification* result);
// The same of the photo rows, whose files are in `intoPhotoDir`.
void VerifyPhotoFiles(GenDB& into, const StartIds& start, const std::string& intoPhotoDir, bool filesMoved,
                      Verification* result);

// The active FROM patients whose account is missing, deleted or marked to be
// skipped: the merge walks accounts, so it never reaches them.
void FindUnreachedPatients(GenDB& from, Verification* result);

}  // namespace tessel
