#pragma once
// Documents whose move a merge committed but whose FROM file is still there:
// the FROM file goes only after the commit is on disk, on a thread that dies
// with a killed run, so a run can leave both names of a document behind (two
// practices then share one file). The journal names every committed move.

#include <string>
#include <vector>

#include "context/merge_context.h"
#include "context/pending_commit.h"
#include "context/verification_result.h"

namespace tessel {

// At the start of a run that writes INTO: for each document moved by a
// merge the journal knows (not a preview's), removes its FROM file where the
// INTO file the journal names is there and is the same file or holds the
// same bytes, once INTO's files are on disk. Logs each
// "MOVE FINISHED : <FROM file> (INTO HOLDS <INTO file>)", and a file that
// cannot be removed "*** CAN'T REMOVE DOCUMENT : <reason>". A FROM file
// whose INTO file is missing or differs stays. Returns how many were removed.
long FinishCommittedMoves(MergeContext& ctx);

// For the check after a merge: a problem naming the documents run `runId`
// moved whose FROM file is still there.
void VerifyMovesFinished(GenDB& into, int64_t runId, Verification* result);

}  // namespace tessel
