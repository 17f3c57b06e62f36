#pragma once
// Copies made into INTO's document and photo folders whose records still
// wait for the account's INTO transaction. A run that is killed cannot take
// them back (its rollback steps die with it), and a copy no record names
// would keep its name from the same document when the merge is resumed. So
// each copy is noted in a file of the working folder as soon as it is made;
// the notes go when the transaction commits or is rolled back, and the next
// merge removes the noted copies that INTO holds no record of.

#include <cstdint>
#include <string>

#include "context/merge_context.h"

namespace tessel {

// Notes the copy `path` (file `name` of INTO patient `intoPatientId`, for a
// record of `kind`: Kind::Document or Kind::Photo) and forgets the notes once
// the account's transaction has ended either way. The copy and its note go to
// disk with the commit's flush (PendingCommit::unflushed).
// A note that cannot be written is logged; the copy stays.
void NoteCopy(MergeContext& ctx, Kind kind, int64_t intoPatientId, const std::string& name, const std::string& path);

// At the start of a merge: removes every noted copy that is still there and
// that no INTO record names (logged "*** UNFINISHED COPY REMOVED : <path>"),
// then forgets the notes. Copies that a record names stay.
void RemoveUnrecordedCopies(MergeContext& ctx);

}  // namespace tessel
