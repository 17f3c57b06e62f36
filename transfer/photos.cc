/*
 * Walks the FROM patient's photo records and checks the name, the source file, duplicates and the
 * INTO folder before anything is written. It then copies the file, adds a record under the copy's
 * name and registers the copy for rollback and commit, in that order. A copy whose record cannot
 * be added is removed at once. Trouble with one photo skips that photo, while a disk failure ends
 * the loop.
 */
#include "transfer/photos.h"

#include <algorithm>
#include <string>
#include <vector>

#include "context/current_patients.h"
#include "context/members.h"
#include "context/preview.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/paths.h"
#include "transfer/copy_notes.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

constexpr int kNumberedNames = 99;

// The files of the INTO patient's photos.
std::vector<std::string> IntoPhotoFiles(MergeContext& ctx, int64_t intoPatientId, const std::string& intoFolder) {
  GenDB& into = *ctx.IntoDb;
  std::vector<std::string> files;
  if (!into.dbOpenQuery(into.Prefixed("SELECT PPIC_FILENAME FROM %sPATPICT WHERE PPIC_PATID = ? ORDER BY PPIC_ID"),
                        cursor::kLookup, {intoPatientId})) {
    // An empty list means no photo is recognised as held already, so the caller copies them all.
    return files;
  }
  for (int rc = into.dbFetch(Fetch::First, cursor::kLookup); rc == 0; rc = into.dbFetch(Fetch::Next, cursor::kLookup)) {
    std::string name;
    into.dbGetField(1, name, cursor::kLookup);
    // A name that could leave the folder is dropped without a log line, so the comparison does not
    // open a file elsewhere.
    if (SafeFileName(name)) files.push_back(intoFolder + name);
  }
  into.dbCloseQuery(cursor::kLookup);
  return files;
}

}  // namespace

void TransferPhotos(MergeContext& ctx, bool matched, PhotosToCopy which) {
  if (ctx.MergeFromDir.empty() || ctx.DbDirectory.empty()) return;
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoPPictInfo, ctx.FromPPictInfo);
  const std::string fromFolder = FromPhotoDir(ctx);
  const std::string intoFolder = IntoPhotoDir(ctx);
  // The width of the record field limits the numbered names, so the name chosen for the copy fits
  // the record that will carry it.
  const size_t nameWidth = static_cast<size_t>(Describe(Kind::Photo).columns[col::PPIC_FILENAME].width);
  // `matched` decides nothing but whether a missing file is logged; the file is counted as left
  // behind either way.
  const bool report = ctx.ReportInfo || matched;
  // Read once before the loop, so copies made below are not in it: two FROM photos with the same
  // bytes are both copied if INTO held neither.
  const std::vector<std::string> intoPhotos =
      which == PhotosToCopy::NotInIntoYet ? IntoPhotoFiles(ctx, patient->intoId, intoFolder) : std::vector<std::string>{};

  for (const Record& fromPhoto : Members(ctx, ctx.FromPersInfo, Kind::Photo, Link::PatientPhotos)) {
    Record photo = fromPhoto;
    const std::string name = photo.Text(col::PPIC_FILENAME);
    if (!UsableFileName(ctx, "PHOTO", name)) {
      LeaveFileBehind(ctx, Kind::Photo, name, "its name would lead out of its folder");
      continue;
    }
    const std::string source = fromFolder + name;
    const bool there = FileExists(source);
    // A missing folder is told apart from a missing file, because those photos can still be moved
    // once the folder is there.
    if (!there && !DirExists(fromFolder)) {
      LeftBehind(ctx, Kind::Photo, source, fromFolder);
      continue;
    }
    if (!there) {
      if (report) ctx.WriteLog("CAN'T FIND FILE : " + source, ctx.PatientPrefix());
      LeaveFileBehind(ctx, Kind::Photo, name, "no such file in FROM's folder");
      continue;
    }
    if (std::any_of(intoPhotos.begin(), intoPhotos.end(),
                    [&](const std::string& held) { return SameFileOrContent(source, held); })) {
      continue;
    }
    if (!DirExists(intoFolder)) {
      LeftBehind(ctx, Kind::Photo, source, intoFolder);
      continue;
    }
    const std::string destination = intoFolder + name;
    const std::string cannotCopy = "CAN'T COPY FILE : " + source + " TO " + destination + " ";
    // The name test looks at the text alone; a plain name can still be a link to a file elsewhere,
    // which this catches before the copy reads it.
    if (!ctx.Folders.Inside(source, fromFolder)) {
      ctx.WriteLog(cannotCopy + ": a link leads out of " + fromFolder, ctx.PatientPrefix());
      LeaveFileBehind(ctx, Kind::Photo, name, "a link leads out of " + fromFolder);
      continue;
    }
    const FileCopy copy =
        CopyIntoFolder(source, intoFolder, name, kNumberedNames, nameWidth, Source::Kept, ctx.Preview,
                       [&](const std::string& noted, const std::string& path) {
                         NoteCopy(ctx, Kind::Photo, patient->intoId, noted, path, source);
                       });
    if (copy.outcome != FileCopy::Outcome::Copied) {
      ctx.WriteLog(cannotCopy + ": " + copy.reason, ctx.PatientPrefix());
      // Returns with the remaining photos untouched; the reason is in ctx.FileFailure by then.
      if (StopsTheRun(ctx, copy)) return;
      LeaveFileBehind(ctx, Kind::Photo, name, copy.reason);
      continue;
    }
    (void)LogInsteadInPreview(ctx, "COPY " + source + " TO " + copy.path);
    if (copy.name != name && ctx.ReportInfo) ctx.WriteLog("PHOTOS RENAMED : " + copy.path, ctx.PatientPrefix());

    // The record must follow the copy: if "a.jpg" was taken and the copy became "1-a.jpg", the old
    // name would show another file.
    photo.Set(col::PPIC_FILENAME, copy.name);
    ctx.IntoPPictInfo.SetBuffer(photo);
    if (!AddRecord(ctx, ctx.IntoPPictInfo, copy.name)) {
      // Removed directly because the rollback removal is registered only after the record is
      // added.
      RemoveCopy(ctx, copy.path);  // no record names it
      continue;
    }
    RemoveOnRollback(ctx, copy.path);
    if (!ctx.Preview) ctx.Pending.files.push_back({.fromPath = source, .intoPath = copy.path, .kind = Kind::Photo});
  }
}

// With All no bytes are compared, so a photo INTO already holds is copied again, under a numbered
// name if its own is taken.
void TransferPhotos(MergeContext& ctx, bool matched) { TransferPhotos(ctx, matched, PhotosToCopy::All); }

}  // namespace tessel
