#pragma once
// Documents of a moved patient: the files of the patient's document folder,
// their records and their document tabs.

#include <string>

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Moves the documents of the FROM patient current in FromPersInfo (those not
// marked deleted) from <FromDocumentDir><FROM id>/ into <IntoDocumentDir><INTO
// id>/ (made when missing) and adds their records under the INTO patient
// current in IntoPersInfo, filed under the INTO tab of the FROM tab's name
// (any case; added, and IntoDTabInfo reloaded, when INTO has none), or under
// DefaultTabId when the FROM tab is gone or unnamed. For a matched patient a
// taken name gives the first free "<n>-<name>" (n = 1 to 100); for a new
// patient a taken name leaves the document where it is.
//
// A document is never in neither place: the file is copied to a name that
// was free (whole or not at all), its record goes into the account's INTO
// transaction, and the FROM file is removed only after that transaction has
// committed; a rolled-back account removes its copies again. No file is ever
// replaced. A name that could leave its folder, a link that leads out of the
// folders and a copy that fails are logged and the document stays in FROM.
// Does nothing when MergeFromDir, IntoDocumentDir or FromDocumentDir is empty
// or either patient list has no current record; leaves no document list
// loaded (the tab lists stay).
void TransferDocuments(MergeContext& ctx, bool matched);

// The query that reads a FROM patient's documents, oldest first (one bound
// value: the patient id).
std::string PatientDocumentsSql(const GenDB& from);

// What TransferDocuments reads first: the patient's documents, when both
// document folders and MergeFromDir are set.
void AppendDocumentReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
