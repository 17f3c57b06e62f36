#include "transfer/photos.h"

#include <string>

#include "context/current_patients.h"
#include "context/members.h"
#include "context/preview.h"
#include "context/record_writes.h"
#include "platform/util/paths.h"
#include "transfer/copy_notes.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

constexpr int kNumberedNames = 99;

}  // namespace

void TransferPhotos(MergeContext& ctx, bool matched) {
  if (ctx.MergeFromDir.empty() || ctx.DbDirectory.empty()) return;
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoPPictInfo, ctx.FromPPictInfo);
  const std::string fromFolder = FromPhotoDir(ctx);
  const std::string intoFolder = IntoPhotoDir(ctx);
  const size_t nameWidth = static_cast<size_t>(Describe(Kind::Photo).columns[col::PPIC_FILENAME].width);
  const bool report = ctx.ReportInfo || matched;

  for (const Record& fromPhoto : Members(ctx, ctx.FromPersInfo, Kind::Photo, Link::PatientPhotos)) {
    Record photo = fromPhoto;
    const std::string name = photo.Text(col::PPIC_FILENAME);
    if (!UsableFileName(ctx, "PHOTO", name)) {
      LeftOut(ctx, Kind::Photo);
      continue;
    }
    const std::string source = fromFolder + name;
    if (!FileExists(source)) {
      if (report) ctx.WriteLog("CAN'T FIND FILE : " + source, ctx.PatientPrefix());
      LeftOut(ctx, Kind::Photo);
      continue;
    }
    const std::string destination = intoFolder + name;
    const std::string cannotCopy = "CAN'T COPY FILE : " + source + " TO " + destination + " ";
    if (!ResolvesInside(source, fromFolder)) {
      ctx.WriteLog(cannotCopy + ": a link leads out of " + fromFolder, ctx.PatientPrefix());
      LeftOut(ctx, Kind::Photo);
      continue;
    }
    const FileCopy copy =
        CopyIntoFolder(source, intoFolder, name, kNumberedNames, nameWidth, Source::Kept, ctx.Preview,
                       [&](const std::string& noted, const std::string& path) {
                         NoteCopy(ctx, Kind::Photo, patient->intoId, noted, path, source);
                       });
    if (copy.outcome != FileCopy::Outcome::Copied) {
      ctx.WriteLog(cannotCopy + ": " + copy.reason, ctx.PatientPrefix());
      LeftOut(ctx, Kind::Photo);
      continue;
    }
    (void)LogInsteadInPreview(ctx, "COPY " + source + " TO " + copy.path);
    if (copy.name != name && ctx.ReportInfo) ctx.WriteLog("PHOTOS RENAMED : " + copy.path, ctx.PatientPrefix());

    photo.Set(col::PPIC_FILENAME, copy.name);
    ctx.IntoPPictInfo.SetBuffer(photo);
    if (!AddRecord(ctx, ctx.IntoPPictInfo, copy.name)) {
      RemoveCopy(ctx, copy.path);  // no record names it
      continue;
    }
    RemoveOnRollback(ctx, copy.path);
  }
}

}  // namespace tessel
