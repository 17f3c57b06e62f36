#pragma once
// Photos of a moved patient: the files in the shared photo folder, and their
// records.

#include "context/merge_context.h"

namespace tessel {

// Copies the photos of the FROM patient current in FromPersInfo from
// <MergeFromDir>data/patpict/ into <DbDirectory>/patpict/ and adds their
// records under the INTO patient current in IntoPersInfo. A name taken in the
// INTO folder gives the copy the first free name "<n>-<name>" (n = 1 to 99),
// which its record then carries; no file is ever replaced, and the FROM file
// stays. A name that could leave its folder, a file that a link leads out of
// the folder, a copy that fails and a photo without a free name are logged
// and skipped. The copies of an account that is rolled back are removed
// again. Does nothing when MergeFromDir or DbDirectory is empty or either
// patient list has no current record; leaves no photo list loaded.
// With PhotosToCopy::NotInIntoYet (the files task) a photo whose bytes a
// photo of the INTO patient holds already is passed over without a word.
enum class PhotosToCopy { All, NotInIntoYet };
void TransferPhotos(MergeContext& ctx, bool matched, PhotosToCopy which);
void TransferPhotos(MergeContext& ctx, bool matched);

}  // namespace tessel
