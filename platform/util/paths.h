// File and folder helpers. Every function that can fail returns false and, when
// error is not null, stores a message naming the path and the reason.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// folder and name joined with '/'. A folder that already ends in '/' or '\'
// is taken as terminated; an empty folder gives name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// True when path names an existing regular file (symbolic links followed).
bool FileExists(const std::string& path);

// True when path names an existing folder (symbolic links followed).
bool DirExists(const std::string& path);

// Creates the one folder path (its parent must exist). True when it was
// created; false when it could not be, also when it exists already.
bool MakeDir(const std::string& path, std::string* error = nullptr);

// True when name may be used as a file name inside a folder: not empty, not
// "." or "..", and without '/', '\', ".." or a NUL byte. Names taken from a
// database pass this test before they are used, so they never leave their
// folder.
bool SafeFileName(std::string_view name);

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
