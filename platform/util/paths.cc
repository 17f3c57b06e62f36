/*
 * Reads, writes, copies, compares and renames files, mostly through Linux system calls. Content
 * that replaces a file is first written to a temporary file in the target's folder, flushed,
 * closed and then renamed, so a reader finds either the old file or the whole new one. Fd owns the
 * open descriptors, and Fail turns an errno value into the caller's message. The order flush,
 * close, rename matters: a write error must show up while the old file is still in place.
 */
#include "platform/util/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "platform/util/resolved_folders.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// Returns false so that a caller can report and leave in one statement. The errno value comes in
// as an argument, fixed before the message is built, because building strings may change errno.
bool Fail(std::string* error, const std::string& what, const std::string& path,
          int error_number) {
  if (error != nullptr) {
    *error = what + " " + path + ": " + std::strerror(error_number);
  }
  return false;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // With two owners of one descriptor the second close could hit a file that was opened under the
  // same number in the meantime.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a
  // delayed write error).
  bool Close() {
    const int fd = fd_;
    // Given up before the close, so the destructor does not close the number a second time, even
    // when this close reports an error.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The folder part of path ("." when there is none), for temporary files that
// must lie on the same file system as path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at position 0 is the root itself: "/a" gives "/", where the substr below would give an
  // empty name. "/x/y" gives "/x".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a new, empty file beside target (same folder, so a rename can put
// it in target's place) with the usual permissions, 0666 less the umask.
// Returns its descriptor and name, or -1.
int CreateTempBeside(const std::string& target, std::string* temp_path) {
  // The process id keeps two running programs apart; names left over or taken within this process
  // are passed over by the counter.
  const std::string base = JoinPath(FolderOf(target), ".tessel-tmp-") +
                           std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *temp_path = base + std::to_string(attempt);
    const int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A taken name leads to the next number. Any other error, such as a missing folder, would
    // repeat for each number, so it ends the search with errno still set for the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies all bytes from in to out and, with `flush`, flushes out to disk. On
// failure the reason is in *why when it is not null.
bool CopyContents(int in, int out, const std::string& src, const std::string& dst,
                  std::string* error, int* why = nullptr, bool flush = true) {
  auto failed = [&](const char* what, const std::string& path) {
    // Saved first, since both the message and *why need the value from the call that failed.
    const int number = errno;
    if (why != nullptr) *why = number;
    return Fail(error, what, path, number);
  };
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed("cannot read", src);
    }
    if (got == 0) break;
    ssize_t done = 0;
    // A write may accept fewer bytes than offered; the loop goes on from the first byte not yet
    // written.
    while (done < got) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return failed("cannot write", dst);
      }
      done += put;
    }
  }
  // Done before the callers rename, so that a new name does not point at content that is not on
  // disk. Without flush the caller has to see to that later, for example with FlushFileSystems.
  if (flush && ::fsync(out) != 0) return failed("cannot write", dst);
  return true;
}

// Opens src for reading and returns its permission bits in *mode; on
// failure -1, with the reason in *why_out when it is not null.
int OpenSource(const std::string& src, mode_t* mode, std::string* error, int* why_out = nullptr) {
  // O_NONBLOCK keeps the open from waiting for a writer when src is a named pipe; the check of the
  // file type below then turns it down.
  const int fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (why_out != nullptr) *why_out = errno;
    Fail(error, "cannot open", src, errno);
    return -1;
  }
  struct stat info {};
  int why = 0;
  // Asks the open descriptor, not the path, so the answer is about the very file that will be
  // read, even if the name is given to another one meanwhile.
  if (::fstat(fd, &info) != 0) {
    why = errno;
  } else if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (why != 0) {
    ::close(fd);
    if (why_out != nullptr) *why_out = why;
    Fail(error, "cannot copy", src, why);
    return -1;
  }
  *mode = info.st_mode & 07777;
  return fd;
}

// Gives src the name dst unless something holds that name already. 0 when
// renamed, else the reason (EEXIST: dst is taken).
int RenameNoReplace(const std::string& src, const std::string& dst) {
  // The kernel checks for dst and renames in one step, so no other program can take the name in
  // between.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int why = errno;
  // Just these errors mean that the call is not supported. Others go back unchanged: RenameFile
  // needs EXDEV to know that it must copy.
  if (why != EINVAL && why != ENOSYS && why != ENOTSUP) return why;
  // The file system cannot rename without replacing: a hard link is created
  // only when dst does not exist, and then the old name goes.
  if (::link(src.c_str(), dst.c_str()) != 0) return errno;
  // If the old name cannot be removed, the new one is taken away again, so the file does not end
  // up with two names. The reason is saved before that second unlink can overwrite errno.
  if (::unlink(src.c_str()) != 0) {
    const int unlinked = errno;
    ::unlink(dst.c_str());
    return unlinked;
  }
  return 0;
}

// Flushes a folder's entries (a new or renamed name in it) to disk.
bool SyncFolder(const std::string& folder, int* why) {
  // Flushing a file does not cover its entry in the folder, so the folder is opened and flushed by
  // itself.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
    *why = errno;
    return false;
  }
  return true;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // A backslash also counts as an end, so no second separator is added after it. An empty folder
  // gives the bare name, not a path from the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a plain file counts as a file, and a link to nothing
  // does not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameDir(const std::string& a, const std::string& b) {
  struct stat one {}, two {};
  // Device and inode number together identify a folder, so two spellings, or a link and its
  // target, compare as the same. A folder that is missing on either side gives false.
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &two) == 0 && S_ISDIR(one.st_mode) &&
         S_ISDIR(two.st_mode) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

bool MakeDir(const std::string& path, std::string* error, int* error_number) {
  // Creates the last folder of the path only; its parent must exist. A folder that is already
  // there is a failure with EEXIST, which the caller can tell from *error_number.
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (error_number != nullptr) *error_number = errno;
    return Fail(error, "cannot create folder", path, errno);
  }
  return true;
}

bool SafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses control characters and both kinds of separator, so an accepted name cannot carry a
    // folder part.
    if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') return false;
  }
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  // Two dots are refused anywhere in the name, so "a..b" fails as well. "C:x" fails as a drive
  // prefix, while "10:x" passes.
  return !drive && name.find("..") == std::string_view::npos;
}

bool ResolvesInside(const std::string& path, const std::string& folder) {
  return ResolvedFolders().Inside(path, folder);
}

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* contents,
                   std::string* error) {
  // Earlier content is gone even when the open fails. After an error in the middle of reading, the
  // part read so far remains, so a caller must go by the return value.
  contents->clear();
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return Fail(error, "cannot open", path, errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return Fail(error, "cannot read", path, errno);
  if (S_ISDIR(info.st_mode)) return Fail(error, "cannot read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) return Fail(error, "cannot read", path, EINVAL);
  // Turns down a file that is too large before reading it. A file of exactly max_bytes is
  // accepted.
  if (static_cast<size_t>(info.st_size) > max_bytes) {
    return Fail(error, "cannot read", path, EFBIG);
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(error, "cannot read", path, errno);
    }
    if (got == 0) return true;
    // Counted again while reading, because the file can grow after fstat or report a size smaller
    // than what it delivers.
    if (contents->size() + static_cast<size_t>(got) > max_bytes) {
      return Fail(error, "cannot read", path, EFBIG);
    }
    contents->append(buffer, static_cast<size_t>(got));
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         std::string* error) {
  // Replace the file a symbolic link points at, not the link.
  std::string target = path;
  // realpath fails when path does not exist yet; target then stays as given and a new file is
  // created there.
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  std::string temp;
  Fd out(CreateTempBeside(target, &temp));
  if (out.get() < 0) return Fail(error, "cannot write", path, errno);
  bool ok = true;
  size_t done = 0;
  while (ok && done < contents.size()) {
    const ssize_t put = ::write(out.get(), contents.data() + done, contents.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ok = Fail(error, "cannot write", path, errno);
    else done += static_cast<size_t>(put);
  }
  if (ok && ::fsync(out.get()) != 0) ok = Fail(error, "cannot write", path, errno);
  struct stat info {};
  // The new file takes over the permission bits of the one it replaces. When there is none, stat
  // fails and the bits from CreateTempBeside stay.
  if (ok && ::stat(target.c_str(), &info) == 0 &&
      ::fchmod(out.get(), info.st_mode & 07777) != 0) {
    ok = Fail(error, "cannot write", path, errno);
  }
  // Closed before the rename, because close can still report a failed write and the old file must
  // then stay.
  if (ok && !out.Close()) ok = Fail(error, "cannot write", path, errno);
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = Fail(error, "cannot replace", path, errno);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Unlike WriteFileAtomically this does not resolve dst: if dst is a symbolic link, the rename
// replaces the link and leaves the file it points at alone.
bool CopyFileOverwrite(const std::string& src, const std::string& dst,
                       std::string* error) {
  mode_t mode = 0;
  Fd in(OpenSource(src, &mode, error));
  if (in.get() < 0) return false;

  std::string temp;
  Fd out(CreateTempBeside(dst, &temp));
  if (out.get() < 0) return Fail(error, "cannot write", dst, errno);
  bool ok = CopyContents(in.get(), out.get(), src, dst, error);
  // The temporary file was created with the umask applied; fchmod sets the source's bits exactly.
  if (ok && ::fchmod(out.get(), mode) != 0) ok = Fail(error, "cannot write", dst, errno);
  if (ok && !out.Close()) ok = Fail(error, "cannot write", dst, errno);
  if (ok && ::rename(temp.c_str(), dst.c_str()) != 0) {
    ok = Fail(error, "cannot replace", dst, errno);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Writes directly under the name dst, so others can see the file while it grows; CopyFileComplete
// avoids that. The permission bits are those of src less the umask.
bool CopyFileNew(const std::string& src, const std::string& dst, std::string* error) {
  mode_t mode = 0;
  Fd in(OpenSource(src, &mode, error));
  if (in.get() < 0) return false;

  // O_EXCL makes "does not exist yet" and "create" one step.
  Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (out.get() < 0) return Fail(error, "cannot create", dst, errno);
  bool ok = CopyContents(in.get(), out.get(), src, dst, error);
  if (ok && !out.Close()) ok = Fail(error, "cannot write", dst, errno);
  if (!ok) ::unlink(dst.c_str());  // ours: created above
  return ok;
}

bool CopyFileComplete(const std::string& src, const std::string& dst, std::string* error, int* error_number,
                      Flush flush) {
  const bool now = flush == Flush::Now;
  int why = 0;
  bool ok = true;
  auto failed = [&](const std::string& what, const std::string& path, int number) {
    why = number;
    ok = Fail(error, what, path, number);
  };
  struct stat taken {};
  mode_t mode = 0;
  std::string temp;
  // lstat sees the link itself, so even a link to nothing counts as taken. This check spares a
  // useless copy; the one that decides is RenameNoReplace, since dst can appear during the
  // copying.
  if (::lstat(dst.c_str(), &taken) == 0) {
    failed("cannot create", dst, EEXIST);
  } else {
    Fd in(OpenSource(src, &mode, error, &why));
    ok = in.get() >= 0;
    if (ok) {
      Fd out(CreateTempBeside(dst, &temp));
      if (out.get() < 0) {
        failed("cannot create", dst, errno);
        // CreateTempBeside leaves the last name it tried in temp, and that may be another file's;
        // the unlink below must not reach it.
        temp.clear();  // none was made
      }
      if (ok) ok = CopyContents(in.get(), out.get(), src, dst, error, &why, now);
      if (ok && ::fchmod(out.get(), mode) != 0) failed("cannot write", dst, errno);
      if (ok && !out.Close()) failed("cannot write", dst, errno);
    }
    if (ok) {
      const int renamed = RenameNoReplace(temp, dst);
      if (renamed != 0) failed("cannot create", dst, renamed);
    }
    if (!ok && !temp.empty()) ::unlink(temp.c_str());
    // With Flush::Now success also means that the new name is on disk. If that cannot be had, dst
    // is removed again, so a failure leaves no copy behind.
    if (ok && now && !SyncFolder(FolderOf(dst), &why)) {
      ::unlink(dst.c_str());
      failed("cannot write", dst, why);
    }
  }
  // EIO stands in when no reason was recorded, so a failed copy does not report error number 0.
  if (!ok && error_number != nullptr) *error_number = why != 0 ? why : EIO;
  return ok;
}

bool LinkOrCopyFile(const std::string& src, const std::string& dst, std::string* error, int* error_number) {
  // A second name stands for a copy only where it is one in all but its
  // bytes: a plain file (a link to one would be linked itself) that a copy
  // could read, with no other name that could change it later, owned as a
  // copy made now would be.
  struct stat source {};
  const bool linkable = ::lstat(src.c_str(), &source) == 0 && S_ISREG(source.st_mode) && source.st_nlink == 1 &&
                        source.st_uid == ::geteuid() && source.st_gid == ::getegid() &&
                        Fd(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)).get() >= 0;
  if (linkable) {
    // Afterwards both names share one file: a later write in place through either shows in both,
    // whereas replacing one by a rename leaves the other as it was.
    if (::link(src.c_str(), dst.c_str()) == 0) return true;
    // A taken name would stop a copy too, so it is reported at once. Other link errors fall
    // through to the copy.
    if (errno == EEXIST) {
      if (error_number != nullptr) *error_number = EEXIST;
      return Fail(error, "cannot create", dst, EEXIST);
    }
    // Another file system, or one without links: the bytes are copied.
  }
  // Nothing is flushed here, neither a link nor a copy, so a caller handling many files can flush
  // once at the end with FlushFileSystems.
  return CopyFileComplete(src, dst, error, error_number, Flush::Later);
}

bool FlushFileSystems(const std::vector<std::string>& paths, std::string* error) {
  std::set<dev_t> flushed;
  // Holds views into the strings of paths, which outlive the set.
  std::set<std::string_view> seen;
  for (const std::string& path : paths) {
    if (!seen.insert(path).second) continue;  // a file named again: its disk is known
    Fd any(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (any.get() < 0 && errno == ENOENT) continue;  // removed again: nothing of it to keep
    if (any.get() < 0) return Fail(error, "cannot open", path, errno);
    struct stat info {};
    if (::fstat(any.get(), &info) != 0) return Fail(error, "cannot read", path, errno);
    // syncfs writes out a whole file system, so one call per device is enough: ten files on one
    // disk cost ten opens but a single flush.
    if (!flushed.insert(info.st_dev).second) continue;
    if (::syncfs(any.get()) != 0) return Fail(error, "cannot write to the disk of", path, errno);
  }
  return true;
}

bool SameFileOrContent(const std::string& a, const std::string& b) {
  Fd first(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  Fd second(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat one {}, two {};
  if (first.get() < 0 || second.get() < 0 || ::fstat(first.get(), &one) != 0 || ::fstat(second.get(), &two) != 0 ||
      !S_ISREG(one.st_mode) || !S_ISREG(two.st_mode)) {
    return false;
  }
  // Two names of one file are equal without reading it.
  if (one.st_dev == two.st_dev && one.st_ino == two.st_ino) return true;
  if (one.st_size != two.st_size) return false;
  char left[1 << 16], right[1 << 16];
  for (;;) {
    const ssize_t got = ::read(first.get(), left, sizeof left);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // The first file has ended, so the second must have too; it may have grown since the sizes
    // were compared. A read error gives -1 and so also false.
    if (got == 0) return ::read(second.get(), right, 1) == 0;
    // A read may return less than asked, so the second buffer is filled up to the first one's
    // count before the two are compared.
    for (ssize_t have = 0; have < got;) {
      const ssize_t more = ::read(second.get(), right + have, static_cast<size_t>(got - have));
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) return false;
      have += more;
    }
    if (std::memcmp(left, right, static_cast<size_t>(got)) != 0) return false;
  }
}

bool RemoveFile(const std::string& path, std::string* error) {
  // A file that does not exist is a failure here. For a symbolic link the link goes, not its
  // target.
  if (::unlink(path.c_str()) != 0) return Fail(error, "cannot remove", path, errno);
  return true;
}

// rmdir refuses a folder that still holds something, so this cannot delete files.
bool RemoveEmptyDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool RenameFile(const std::string& src, const std::string& dst, std::string* error) {
  int why = RenameNoReplace(src, dst);
  if (why == 0) return true;
  // Any reason but EXDEV ends here, including EEXIST, so an existing dst is not overwritten.
  if (why != EXDEV) return Fail(error, "cannot rename " + src + " to", dst, why);

  // Another file system: copy, and remove the original only once the copy is
  // complete on disk.
  if (!CopyFileNew(src, dst, error)) return false;
  // When the original cannot be removed the copy goes, so the file stays where it was and not in
  // both places.
  if (::unlink(src.c_str()) != 0) {
    why = errno;
    ::unlink(dst.c_str());
    return Fail(error, "cannot remove", src, why);
  }
  return true;
}

std::string WorkingDirectory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    // ERANGE means the buffer is too small: it grows from 256 to 512 and so on. Any other error
    // gives an empty string.
    if (errno != ERANGE) return "";
    path.resize(path.size() * 2);
  }
  // Cuts the buffer at the terminating NUL; otherwise the path would carry the unused zero bytes.
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::string DbDirectory() {
  const char* configured = std::getenv("CLINORA_DBDIR");
  // A variable that is set but empty counts as not set.
  std::string path = (configured != nullptr && *configured != '\0')
                         ? std::string(configured)
                         : WorkingDirectory();
  // "/data//" becomes "/data"; the length check keeps a lone "/" from becoming empty.
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
    path.pop_back();
  }
  return path;
}

bool SameFileContent(const std::string& a, const std::string& b) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(a, ec);
  if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) return false;
  char left[1 << 16];
  char right[1 << 16];
  while (first && second) {
    first.read(left, sizeof left);
    second.read(right, sizeof right);
    // The last read is usually short, so the counts are compared first and then just the bytes
    // that were read.
    if (first.gcount() != second.gcount() ||
        !std::equal(left, left + first.gcount(), right)) {
      return false;
    }
  }
  // Both must have stopped at their end; a stream that stopped on a read error makes the files
  // count as different.
  return first.eof() && second.eof();
}

bool FileChecksum(const std::string& path, int64_t* size, std::string* checksum, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "Cannot read", path, errno);
  uint64_t hash = kFnvOffset;
  int64_t total = 0;
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The hash so far is passed into the next round: 70000 bytes are hashed as 65536 and then
    // 4464, with gcount leaving out old bytes in the buffer.
    hash = Fnv1a(std::string_view(buffer, static_cast<size_t>(in.gcount())), hash);
    total += in.gcount();
  }
  // The end of the file also stops the loop, so bad() singles out a real read error. *size and
  // *checksum are not touched in that case.
  if (in.bad()) return Fail(error, "Cannot read", path, EIO);
  *size = total;
  *checksum = Hex64(hash);
  return true;
}

std::string RealPath(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists and tidies the rest as
  // text, so a file yet to be created works too. On an error the result is the absolute path with
  // its links unresolved.
  const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::filesystem::absolute(path, ec).lexically_normal().string() : real.string();
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Works on the text alone: "/a/b/../c" becomes "/a/c" even if b is a link to elsewhere. RealPath
  // follows such links.
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace tessel
