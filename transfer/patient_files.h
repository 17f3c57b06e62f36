#pragma once
// What the photo and document transfers share: the folders of both sides,
// the test a file name read from a database must pass, and copying a FROM
// file into an INTO folder so that the copy is there whole under a name no
// file held before, or not at all, and goes again when the account's INTO
// transaction is rolled back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "context/merge_context.h"

namespace tessel {

// The shared photo folders: <MergeFromDir>data/patpict/ and
// <DbDirectory>/patpict/.
std::string FromPhotoDir(const MergeContext& ctx);
std::string IntoPhotoDir(const MergeContext& ctx);

// A patient's own document folder: the (terminated) document folder
// followed by the patient id.
std::string PatientDocumentDir(const std::string& documentDir, int64_t patientId);

// True when `name`, read from a database, names a file inside its folder
// (no separator, "..", drive or control character). Otherwise logs
// "*** <what> NAME REFUSED : <name>" (escaped as every logged value is) with
// the current patient's chart number, and returns false.
bool UsableFileName(const MergeContext& ctx, std::string_view what, const std::string& name);

// A file of the patient left in FROM because `folder` is missing: counted as
// left out, logged "*** FILE LEFT IN FROM : <path> : the folder <folder> is
// missing" and kept for the run's end and its report (RunCounters).
void LeftBehind(MergeContext& ctx, Kind kind, const std::string& path, const std::string& folder);

// For the end message of a run: a line naming how many files stayed in FROM
// because a folder was missing and what moves them later; "" when none did.
std::string LeftBehindNote(const MergeContext& ctx);

// The report's table of those files (a problem), when there are any.
void AddLeftBehindTable(MergeContext& ctx);

// How a copy into an INTO folder ended.
struct FileCopy {
  enum class Outcome { Copied, Taken, Failed };
  Outcome outcome = Outcome::Failed;
  std::string name;    // Copied: the name the copy has
  std::string path;    // Copied: folder and name
  std::string reason;  // Taken, Failed: why there is no copy
  int errorNumber = 0;  // Failed: the system's reason (errno)
};

// Handles a copy (or the making of its folder) that failed for the system's
// reason `errorNumber`: a reason of the disk's (full, over quota, read-only,
// an I/O error) is kept in ctx.FileFailure with `reason`, which stops the
// run, and true returned; a reason of the file's own (missing, unreadable,
// refused) leaves the run going (false).
bool StopsTheRun(MergeContext& ctx, int errorNumber, const std::string& reason);
// The same for a copy into an INTO folder; false for one that did not fail.
bool StopsTheRun(MergeContext& ctx, const FileCopy& copy);

// Copies `source` into `folder` as `name`. When that name is taken and
// `numbered` > 0, the copy takes the first free name "<n>-<name>" for n = 1 to
// `numbered`, among those of at most `maxChars` characters (the width of the
// record field that will hold it). No file is ever replaced: a name is free
// only while nothing holds it, and the copy takes it whole or not at all. The
// copy is not flushed to disk yet: NoteCopy has it flushed after the commit
// of its account, before anything depends on it. A source that goes once the
// account is committed (`Source::Moved`) may be linked instead of copied
// (LinkOrCopyFile). `beforeCopy`, when set, is called with the name and the
// path of each free name just before the copy is tried there (the copy's
// note is written first). With `planOnly` (a preview) nothing is copied: the
// name the copy would take is found as though it had been.
enum class Source { Kept, Moved };
using BeforeCopy = std::function<void(const std::string& name, const std::string& path)>;
FileCopy CopyIntoFolder(const std::string& source, const std::string& folder, const std::string& name, int numbered,
                        size_t maxChars, Source after, bool planOnly, const BeforeCopy& beforeCopy = {});

// In a preview the removals below do nothing (nothing was copied); the one
// after a commit logs what it would remove instead.

// Removes the copy `path` now; a copy that cannot be removed is logged
// ("*** CAN'T REMOVE FILE : <reason>") with `prefix`, or the current
// patient's chart number when it is null.
void RemoveCopy(const MergeContext& ctx, const std::string& path, const char* prefix = nullptr);

// Removes the copy `path` (RemoveCopy) when the account's INTO transaction
// is rolled back.
void RemoveOnRollback(MergeContext& ctx, const std::string& path);

// Removes the folder `folder`, made for this account, when the transaction
// is rolled back and the folder is empty by then.
void RemoveFolderOnRollback(MergeContext& ctx, const std::string& folder);

// Removes the FROM file `path` once the account's INTO transaction has
// committed and the commit and the copy are on disk (INTO then holds its copy
// and record for good); the merge driver hands that to its CommittedFiles. A
// file that cannot be removed stays in both places and is logged with the
// patient's chart number, at the driver's next commit or at the end of the
// accounts ("*** CAN'T REMOVE DOCUMENT : <reason>", the reason naming the
// file).
void RemoveAfterCommit(MergeContext& ctx, const std::string& path);

}  // namespace tessel
