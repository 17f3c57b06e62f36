#pragma once
// The cases the photo and document transfers must meet in a sample, added
// once both practices are written: document folders left in INTO by an
// earlier, interrupted merge (a new patient's taken name), a matched patient
// whose INTO folder holds the name and its first number, a FROM photo whose
// name and numbered names 1 to 99 are all taken in INTO, stored names that
// would lead out of their folder, and a FROM document that is a link out of
// the document folder.

#include "tools/sample/history_writer.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/practice_store.h"

namespace tessel::sample {

// Adds the cases' rows and files to both practices. Failures are kept in the
// stores. Same practices, same cases.
void WriteFileCases(PracticeStore& from, PracticeStore& into, const PracticeFolders& fromFolders,
                    const PracticeFolders& intoFolders, const PracticeRefs& fromRefs, const PracticeRefs& intoRefs);

}  // namespace tessel::sample
