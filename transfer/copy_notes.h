#pragma once
// Copies made into INTO's document and photo folders whose records still
// wait for the account's INTO transaction. A run that is killed cannot take
// them back (its rollback steps die with it), and a copy no record names
// would keep its name from the same document when the merge is resumed. So
// each copy is noted in a file of the working folder before it is made; the
// notes of a committed transaction go once that commit is on disk (a power
// loss may take back a commit that was not), and the next merge removes the
// noted copies that INTO holds no record of.

#include <cstdint>
#include <string>

#include "context/merge_context.h"

namespace tessel {

// Notes the copy of `source` about to be made at `path` (file `name` of INTO
// patient `intoPatientId`, for a record of `kind`: Kind::Document or
// Kind::Photo). Once the account's transaction has committed, its notes are
// set apart and handed on (PendingCommit::droppedWhenDurable) to be removed
// after the commit's flush; the copy and its note go to disk with that flush
// (PendingCommit::unflushed). Notes of work rolled back stay until a later
// commit sets them apart: their copies are gone by then. A note that cannot
// be written is logged; the copy is made all the same.
void NoteCopy(MergeContext& ctx, Kind kind, int64_t intoPatientId, const std::string& name, const std::string& path,
              const std::string& source);

// At the start of a merge: removes every noted copy that is still there, that
// no INTO record names and that is still the source's file or its bytes
// (logged "*** UNFINISHED COPY REMOVED : <path>"), then forgets the notes. A
// file a note names that is neither (a name taken meanwhile) stays, and so do
// copies that a record names.
void RemoveUnrecordedCopies(MergeContext& ctx);

}  // namespace tessel
