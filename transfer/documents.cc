/*
 * Moves a patient's documents in two halves: each file is copied and its record added now, while
 * the FROM file is removed only after the commit. The rows are read in full first; each one then
 * passes the name, folder and link checks, is filed under an INTO tab, copied and recorded. A
 * document that fails a check is logged and skipped, and the loop goes on unless StopsTheRun says
 * otherwise. Steps queued on the context undo the copies on rollback or finish the move on commit.
 */
#include "transfer/documents.h"

#include <set>
#include <vector>

#include "context/current_patients.h"
#include "context/preview.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"
#include "transfer/chart_rows.h"
#include "transfer/copy_notes.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

constexpr int kNumberedNames = 100;

// The FROM patient's documents not marked deleted; none (logged) when they
// cannot be read.
std::vector<Record> ReadDocuments(MergeContext& ctx, int64_t fromPatientId) {
  GenDB& from = *ctx.FromDb;
  std::vector<Record> documents;
  // A query that cannot run gives an empty list, so the caller's loop has nothing to do and no
  // document is touched.
  if (!from.dbOpenQuery(PatientDocumentsSql(from), cursor::kDocuments, {fromPatientId})) {
    ctx.WriteLog("*** NOT READ : DMDOC : " + from.LastError(), ctx.PatientPrefix());
    return documents;
  }
  // The whole list is gathered and the cursor closed before the caller adds tabs or records, so no
  // document query stays open during those writes.
  for (int rc = from.dbFetch(Fetch::First, cursor::kDocuments); rc == 0;
       rc = from.dbFetch(Fetch::Next, cursor::kDocuments)) {
    Record document(Kind::Document);
    if (ReadChartRow(ctx, from, cursor::kDocuments, document) && document.Id() != 0) {
      documents.push_back(std::move(document));
    }
  }
  from.dbCloseQuery(cursor::kDocuments);
  return documents;
}

// The INTO tab a document of FROM tab `fromTabId` is filed under: the INTO
// tab of the same name (any case), added when INTO has none; DefaultTabId
// when the FROM tab is gone or unnamed, or the new tab cannot be added.
long IntoTabId(MergeContext& ctx, int64_t fromTabId) {
  const Record* fromTab = nullptr;
  for (const Record& tab : Each(ctx.FromDTabInfo)) {
    if (tab.Id() == fromTabId) {
      fromTab = &tab;
      break;
    }
  }
  if (!fromTab || fromTab->Text(col::DTAB_NAME).empty()) return ctx.DefaultTabId;
  const std::string& name = fromTab->Text(col::DTAB_NAME);
  for (const Record& tab : Each(ctx.IntoDTabInfo)) {
    if (!EqualsIgnoreCaseAscii(tab.Text(col::DTAB_NAME), name)) continue;
    // The first tab of that name decides. If its id is 0 it cannot be referred to, so the search
    // ends and a new tab is added.
    if (tab.Id() != 0) return static_cast<long>(tab.Id());
    break;
  }

  // The new tab keeps the FROM tab's other fields, but it is not marked default and carries no
  // key.
  Record tab = *fromTab;
  tab.Set(col::DTAB_DEFAULT, 0);
  tab.Set(col::DTAB_KEY, "");
  ctx.IntoDTabInfo.SetBuffer(tab);
  if (!AddRecord(ctx, ctx.IntoDTabInfo, name)) return ctx.DefaultTabId;
  // The id is taken from the current record before GetAll reloads the list, after which that
  // record need not be current.
  const int64_t* added = ctx.IntoDTabInfo.GetCurrRecIdPtr();
  if (!added) return ctx.DefaultTabId;
  const long id = static_cast<long>(*added);
  (void)ctx.IntoDTabInfo.GetAll();  // a failed read stops the run through the driver
  if (ctx.ReportInfo) ctx.WriteLog("NEW DOCUMENT TAB : " + name, ctx.PatientPrefix());
  return id;
}

}  // namespace

// ReadDocuments and the read-ahead both take their text from here, so the query read ahead is the
// one asked later.
std::string PatientDocumentsSql(const GenDB& from) {
  return SelectSql(from, Kind::Document) + " WHERE DDOC_PATID = ? AND DDOC_ISDELETED = 0 ORDER BY DDOC_ID";
}

void TransferDocuments(MergeContext& ctx, bool matched) {
  if (ctx.MergeFromDir.empty() || ctx.IntoDocumentDir.empty() || ctx.FromDocumentDir.empty()) return;
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoDDocInfo);
  const std::string fromFolder = PatientDocumentDir(ctx.FromDocumentDir, patient->fromId);
  const std::string intoFolder = PatientDocumentDir(ctx.IntoDocumentDir, patient->intoId);
  const size_t nameWidth = static_cast<size_t>(Describe(Kind::Document).columns[col::DDOC_FILENAME].width);
  std::set<std::string> moved;  // their FROM files go only once the account has committed

  for (Record& document : ReadDocuments(ctx, patient->fromId)) {
    const std::string name = document.Text(col::DDOC_FILENAME);
    if (!UsableFileName(ctx, "DOCUMENT", name)) {
      LeaveFileBehind(ctx, Kind::Document, name, "its name would lead out of its folder");
      continue;
    }
    const std::string source = JoinPath(fromFolder, name);
    const bool there = FileExists(source);
    // When the whole FROM document folder is missing, the document is reported as left behind with
    // that folder named, not as a single missing file.
    if (!there && !DirExists(ctx.FromDocumentDir)) {
      LeftBehind(ctx, Kind::Document, source, ctx.FromDocumentDir);
      continue;
    }
    // A file already copied still exists in FROM until the commit, so FileExists cannot catch a
    // second record that names it; the set does. If records 5 and 9 both name a.pdf, 5 moves it
    // and 9 is left behind.
    if (!there || moved.count(name)) {
      if (ctx.ReportInfo) ctx.WriteLog("MISSING DOCUMENT : " + source, ctx.PatientPrefix());
      LeaveFileBehind(ctx, Kind::Document, name,
                      moved.count(name) ? "another record of the patient names the same file" : "no such file in FROM's folder");
      continue;
    }
    document.Set(col::DDOC_TABID, IntoTabId(ctx, document.Long(col::DDOC_TABID)));

    const std::string destination = JoinPath(intoFolder, name);
    const std::string cannotMove = "CAN'T MOVE DOCUMENT : " + source + " TO " + destination + " ";
    // Only logs and reports the document; each caller must still continue or return.
    auto refuse = [&](const std::string& reason) {
      ctx.WriteLog(cannotMove + ": " + reason, ctx.PatientPrefix());
      LeaveFileBehind(ctx, Kind::Document, name, reason);
    };
    if (!ctx.Folders.Inside(source, ctx.FromDocumentDir)) {
      refuse("a link leads out of " + ctx.FromDocumentDir);
      continue;
    }
    // Only the patient's own folder is ever made here. A missing base folder leaves the document
    // in FROM.
    if (!DirExists(ctx.IntoDocumentDir)) {
      LeftBehind(ctx, Kind::Document, source, ctx.IntoDocumentDir);
      continue;
    }
    // In a preview the log line stands in for making the folder, so it may still be missing
    // further down; the link check below therefore tests DirExists again.
    if (!DirExists(intoFolder) && !LogInsteadInPreview(ctx, "MAKE FOLDER " + intoFolder)) {
      std::string error;
      int why = 0;
      if (!MakeDir(intoFolder, &error, &why)) {
        refuse(error);
        if (StopsTheRun(ctx, why, error)) return;
        continue;
      }
      // Queued only for a folder made here, so a rollback does not take away one that was there
      // before.
      RemoveFolderOnRollback(ctx, intoFolder);
    }
    if (DirExists(intoFolder) && !ctx.Folders.Inside(intoFolder, ctx.IntoDocumentDir)) {
      refuse("a link leads out of " + ctx.IntoDocumentDir);
      continue;
    }
    if (SameDir(fromFolder, intoFolder)) {
      // Removing the FROM file would take an INTO document's file away.
      refuse("FROM and INTO share this folder");
      continue;
    }

    // A matched patient may get a numbered name, such as 1-scan.pdf when scan.pdf is taken; a new
    // patient passes 0 and gets none. The callback notes the name and path actually tried, which
    // may differ from the document's own.
    const FileCopy copy =
        CopyIntoFolder(source, intoFolder, name, matched ? kNumberedNames : 0, nameWidth, Source::Moved, ctx.Preview,
                       [&](const std::string& noted, const std::string& path) {
                         NoteCopy(ctx, Kind::Document, patient->intoId, noted, path, source);
                       });
    // For a new patient a taken name is an expected result, logged only under ReportInfo. For a
    // matched one it falls through to the refusal below.
    if (copy.outcome == FileCopy::Outcome::Taken && !matched) {
      if (ctx.ReportInfo) ctx.WriteLog(cannotMove, ctx.PatientPrefix());
      LeaveFileBehind(ctx, Kind::Document, name, "the new patient's folder in INTO holds a file of that name");
      continue;
    }
    if (copy.outcome != FileCopy::Outcome::Copied) {
      refuse(copy.reason);
      if (StopsTheRun(ctx, copy)) return;
      continue;
    }
    (void)LogInsteadInPreview(ctx, "COPY " + source + " TO " + copy.path);
    if (copy.name != name) ctx.WriteLog("DOC RENAMED : " + copy.path, ctx.PatientPrefix());

    document.Set(col::DDOC_FILENAME, copy.name);
    document.Set(col::DDOC_PATID, patient->intoId);
    ctx.IntoDDocInfo.SetBuffer(document);
    // The rollback step is queued only after this succeeds, so a copy whose record was not added
    // has to be removed here at once.
    if (!AddRecord(ctx, ctx.IntoDDocInfo, copy.name)) {
      RemoveCopy(ctx, copy.path);  // no record names it; the document stays in FROM
      continue;
    }
    RemoveOnRollback(ctx, copy.path);
    RemoveAfterCommit(ctx, source);
    if (!ctx.Preview) ctx.Pending.files.push_back({.fromPath = source, .intoPath = copy.path});
    // Holds the FROM name, not the possibly numbered copy name, because later records are compared
    // by the name they carry in FROM.
    moved.insert(name);
  }
}

void AppendDocumentReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  // The same test as in TransferDocuments, so nothing is read ahead for a transfer that would
  // return at once.
  if (ctx.MergeFromDir.empty() || ctx.IntoDocumentDir.empty() || ctx.FromDocumentDir.empty()) return;
  queries->push_back({PatientDocumentsSql(*ctx.FromDb), {patient.fromId}});
}

}  // namespace tessel
