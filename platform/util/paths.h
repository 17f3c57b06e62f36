// File and folder helpers. Every function that can fail returns false and, when
// error is not null, stores a message naming the path and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// folder and name joined with '/'. A folder that already ends in '/' or '\'
// is taken as terminated; an empty folder gives name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// True when path names an existing regular file (symbolic links followed).
bool FileExists(const std::string& path);

// True when path names an existing folder (symbolic links followed).
bool DirExists(const std::string& path);

// True when a and b name existing folders (symbolic links followed) that are
// one folder, under whatever names.
bool SameDir(const std::string& a, const std::string& b);

// Creates the one folder path (its parent must exist). True when it was
// created; false when it could not be, also when it exists already, with the
// reason in *error_number (when not null).
bool MakeDir(const std::string& path, std::string* error = nullptr, int* error_number = nullptr);

// True when name may be used as a file name inside a folder: not empty, not
// "." or "..", without '/', '\', "..", a control character (bytes 0 to 31
// and 127) or a drive ("C:..."). Names taken from a database pass this test
// before they are used, so they never leave their folder.
bool SafeFileName(std::string_view name);

// True when path, with every symbolic link resolved, is folder (resolved
// likewise) or lies inside it. False when either cannot be resolved (does
// not exist, or a link dangles). Many paths tested against the same folders
// keep a ResolvedFolders instead, which resolves each folder once.
bool ResolvesInside(const std::string& path, const std::string& folder);

// Reads the whole regular file path into *contents. False when it cannot be
// opened or read, is not a regular file, or is larger than max_bytes.
[[nodiscard]] bool ReadWholeFile(const std::string& path, size_t max_bytes,
                                 std::string* contents, std::string* error = nullptr);

// Makes contents the whole content of the file path, in one step: a reader
// sees the old content or the new, never a mixture, and a failure leaves the
// old file as it was. An existing file keeps its permissions; a symbolic link
// keeps pointing at its file, whose content is replaced.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view contents,
                                       std::string* error = nullptr);

// Copies src to dst, replacing dst when it exists. dst is replaced in one
// step, so it is never left half written; it gets src's permissions.
[[nodiscard]] bool CopyFileOverwrite(const std::string& src, const std::string& dst,
                                     std::string* error = nullptr);

// Copies src to dst only when dst does not exist yet; fails and leaves dst
// alone when it does. The copy is on disk (flushed) when this returns true; a
// failed copy leaves no dst behind.
[[nodiscard]] bool CopyFileNew(const std::string& src, const std::string& dst,
                               std::string* error = nullptr);

// When a copy reaches the disk: Now, before the copy returns; Later, with the
// caller's FlushFileSystems (one flush for many copies costs one wait for the
// disk instead of two per copy).
enum class Flush { Now, Later };

// Copies src to dst, never replacing whatever holds the name dst (a file, a
// link, a folder): the bytes go to a new temporary file beside dst, are
// flushed (Flush::Now), and that file takes the name dst only while nothing
// holds it; the folder is flushed after (Flush::Now). So dst is never seen
// half written, also when the program is killed during the copy (a hidden
// temporary file may then be left beside it). True when dst holds the whole
// copy. On failure nothing is left behind, and *error_number (when not null)
// holds the reason: EEXIST when the name dst was taken.
[[nodiscard]] bool CopyFileComplete(const std::string& src, const std::string& dst, std::string* error = nullptr,
                                    int* error_number = nullptr, Flush flush = Flush::Now);

// Gives dst the contents of src as CopyFileComplete with Flush::Later does,
// for a caller that removes src once dst is there for good: where src is a
// plain file of the running user with no other name, and dst is on its file
// system, dst becomes a second name of src instead of a copy of its bytes
// (nothing to write or flush, and the name is taken in one step). Otherwise,
// or where the file system refuses the link, the bytes are copied.
[[nodiscard]] bool LinkOrCopyFile(const std::string& src, const std::string& dst, std::string* error = nullptr,
                                  int* error_number = nullptr);

// Writes to the disk everything written so far on each file system that
// holds one of `paths` (files or folders; one that no longer exists is
// skipped): files, their names and folders, one flush per file system.
// False with *error when that fails.
[[nodiscard]] bool FlushFileSystems(const std::vector<std::string>& paths, std::string* error = nullptr);

// True when the regular files `a` and `b` are one file (two names of it) or
// hold the same bytes. False when either is missing, not a regular file or
// cannot be read.
bool SameFileOrContent(const std::string& a, const std::string& b);

// Removes the file path (a link itself, not what it points at). False with
// *error when it cannot be removed, also when it does not exist.
[[nodiscard]] bool RemoveFile(const std::string& path, std::string* error = nullptr);

// The size of the file `path` and the 64-bit FNV-1a of its bytes (16 hex
// digits). False with *error when it cannot be read.
[[nodiscard]] bool FileChecksum(const std::string& path, int64_t* size, std::string* checksum,
                                std::string* error = nullptr);

// `path` made absolute (from the working directory) and lexically normal.
std::string AbsolutePath(const std::string& path);

// The real path of `path` (links and ".." resolved), or `path` made
// absolute when that cannot be found.
std::string RealPath(const std::string& path);

// True when the files a and b both exist and hold the same bytes.
bool SameFileContent(const std::string& a, const std::string& b);

// Removes the folder path when it is empty. False when it is not, or cannot be.
bool RemoveEmptyDir(const std::string& path);

// Renames src to dst, never replacing an existing dst (fails instead). Across
// file systems the file is copied (CopyFileNew) and src removed only after the
// copy is complete on disk.
[[nodiscard]] bool RenameFile(const std::string& src, const std::string& dst,
                              std::string* error = nullptr);

// The current working directory, without a trailing '/' (except "/" itself);
// empty when it cannot be read.
std::string WorkingDirectory();

// The practice database directory: the environment variable CLINORA_DBDIR
// when set and not empty, else the working directory; without a trailing
// '/' or '\'.
std::string DbDirectory();

}  // namespace tessel
