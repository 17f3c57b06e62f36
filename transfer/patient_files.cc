/*
 * Finds the name under which a FROM file can enter an INTO folder, and ties each copy to the fate
 * of the account's transaction. CopyIntoFolder returns its result as a FileCopy, and StopsTheRun
 * tells from a failed one whether the disk or just that file is the trouble. Copies to undo and
 * FROM files to delete are queued in ctx.Pending for later. Files held up by a missing folder are
 * gathered in ctx.Counters, from which the end message and the report table are built.
 */
#include "transfer/patient_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "context/preview.h"
#include "context/record_writes.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"

namespace tessel {

// Joined without adding a separator, so MergeFromDir must already end in one.
std::string FromPhotoDir(const MergeContext& ctx) { return ctx.MergeFromDir + "data/patpict/"; }

std::string IntoPhotoDir(const MergeContext& ctx) { return JoinPath(ctx.DbDirectory, "patpict/"); }

// The result has no trailing separator: "docs/" and 42 give "docs/42".
std::string PatientDocumentDir(const std::string& documentDir, int64_t patientId) {
  return documentDir + std::to_string(patientId);
}

bool UsableFileName(const MergeContext& ctx, std::string_view what, const std::string& name) {
  if (SafeFileName(name)) return true;
  ctx.WriteLog("*** " + std::string(what) + " NAME REFUSED : " + name, ctx.PatientPrefix());
  return false;
}

FileCopy CopyIntoFolder(const std::string& source, const std::string& folder, const std::string& name, int numbered,
                        size_t maxChars, Source after, bool planOnly, const BeforeCopy& beforeCopy) {
  FileCopy copy;
  int last = 0;  // the last number tried
  // n = 0 tries the plain name. The number prefix does not get shorter as n grows, so the first
  // candidate that is too wide ends the search: "a.jpg" with maxChars 7 gets as far as "9-a.jpg",
  // and "10-a.jpg" breaks off.
  for (int n = 0; n <= numbered; ++n) {
    const std::string candidate = n == 0 ? name : std::to_string(n) + "-" + name;
    if (CharCount(candidate) > maxChars) break;
    last = n;
    const std::string path = JoinPath(folder, candidate);
    std::string error;
    // A name held by anything, a dangling link too, is taken.
    struct stat held {};
    // Any lstat failure counts as a free name here, not just a missing file; outside a plan the
    // copy below then fails with its own reason.
    int why = ::lstat(path.c_str(), &held) == 0 ? EEXIST : 0;
    bool made = false;
    if (planOnly || why != 0) {
      made = why == 0;
    } else {
      if (beforeCopy) beforeCopy(candidate, path);
      made = after == Source::Moved ? LinkOrCopyFile(source, path, &error, &why)
                                    : CopyFileComplete(source, path, &error, &why, Flush::Later);
    }
    if (made) {
      copy.outcome = FileCopy::Outcome::Copied;
      copy.name = candidate;
      copy.path = path;
      return copy;
    }
    // EEXIST moves on to the next number, also when the copy itself reports it because the name
    // was taken after the lstat. beforeCopy has then run for a name that got no copy.
    if (why != EEXIST) {
      copy.outcome = FileCopy::Outcome::Failed;
      copy.reason = error;
      copy.errorNumber = why;
      return copy;
    }
  }
  copy.outcome = FileCopy::Outcome::Taken;
  copy.reason = last == 0 ? "the name is taken"
                          : "no free name: " + name + " and 1-" + name + " to " + std::to_string(last) + "-" +
                                name + " are taken";
  // True when width ended the search early, as with last = 9 of 99 for "a.jpg" and maxChars 7.
  if (last < numbered) copy.reason += " (longer names do not fit)";
  return copy;
}

void LeftBehind(MergeContext& ctx, Kind kind, const std::string& path, const std::string& folder) {
  const std::string why = "the folder " + folder + " is missing";
  LeaveFileBehind(ctx, kind, path, why);
  ctx.WriteLog("*** FILE LEFT IN FROM : " + path + " : " + why, ctx.PatientPrefix());
  ctx.Counters.KeepLeftBehind(std::string(ctx.PatientPrefix()) + " " + path + " : " + why);
}

// Starts with a line break so that it can be appended to a message as it is.
std::string LeftBehindNote(const MergeContext& ctx) {
  const long left = ctx.Counters.leftBehind;
  if (left == 0) return "";
  return "\n" + std::to_string(left) +
         " document(s) or photo(s) stayed in FROM because a folder was missing (the run log and the run report name "
         "them); once the folder is there, tessel --batch --tasks files moves them.";
}

void AddLeftBehindTable(MergeContext& ctx) {
  if (ctx.Counters.leftBehind == 0) return;
  ReportTable table;
  table.title = "Files left in FROM";
  table.note = std::to_string(ctx.Counters.leftBehind) +
               " document(s) or photo(s) could not be moved because a folder was missing; --tasks files moves them "
               "once it is there.";
  table.problem = true;
  table.headers = {"Patient, file and why"};
  for (const std::string& line : ctx.Counters.leftBehindLines) table.rows.push_back({line});
  ctx.Facts.tables.push_back(std::move(table));
}

bool StopsTheRun(MergeContext& ctx, int errorNumber, const std::string& reason) {
  if (errorNumber != ENOSPC && errorNumber != EDQUOT && errorNumber != EROFS && errorNumber != EIO) return false;
  // The first reason is kept; a later disk failure still returns true but does not overwrite it.
  if (ctx.FileFailure.empty()) ctx.FileFailure = reason;
  return true;
}

bool StopsTheRun(MergeContext& ctx, const FileCopy& copy) {
  // The outcome is tested first: a Taken copy has a reason too, but no errno, and leaves the run
  // going.
  return copy.outcome == FileCopy::Outcome::Failed && StopsTheRun(ctx, copy.errorNumber, copy.reason);
}

void RemoveCopy(const MergeContext& ctx, const std::string& path, const char* prefix) {
  if (ctx.Preview) return;
  std::string error;
  if (!RemoveFile(path, &error)) ctx.WriteLog("*** CAN'T REMOVE FILE : " + error, prefix ? prefix : ctx.PatientPrefix());
}

void RemoveOnRollback(MergeContext& ctx, const std::string& path) {
  if (ctx.Preview) return;
  // The prefix is copied as text because another patient may be current by the time of the
  // rollback. ctx is captured by reference and must stay in place while the action is queued.
  ctx.Pending.afterRollback.push_back(
      [&ctx, path, prefix = std::string(ctx.PatientPrefix())] { RemoveCopy(ctx, path, prefix.c_str()); });
}

void RemoveFolderOnRollback(MergeContext& ctx, const std::string& folder) {
  if (ctx.Preview) return;
  ctx.Pending.afterRollback.push_back([folder] { (void)RemoveEmptyDir(folder); });  // a folder in use stays
}

void RemoveAfterCommit(MergeContext& ctx, const std::string& path) {
  if (LogInsteadInPreview(ctx, "REMOVE " + path)) return;
  ctx.Pending.removals.push_back({path, std::string(ctx.PatientPrefix())});
}

}  // namespace tessel
