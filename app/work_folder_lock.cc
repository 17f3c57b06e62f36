/*
 * Holds a folder for one run through a non-blocking flock on a file inside it. The open descriptor
 * is the lock: Acquire keeps it in fd_, and closing it in Release gives the folder up. The file
 * itself stays behind, so its presence alone does not mean a run is active.
 */
#include "app/work_folder_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/util/paths.h"

namespace tessel {

namespace {

constexpr const char* kLockName = ".tessel.lock";

// What to do when the folder refuses the lock file for want of a right.
std::string RightNeeded(const std::string& folder, int reason) {
  // No change of rights helps on a read-only mount, so this case is told apart before the advice
  // below.
  if (reason == EROFS) return " The working folder is on a file system that is mounted read-only.";
  if (reason != EACCES && reason != EPERM) return "";
  const passwd* user = ::getpwuid(::geteuid());
  const std::string name = user ? user->pw_name : "uid " + std::to_string(::geteuid());
  return " The user running Tessel (" + name + ") needs the right to write in the working folder " + folder +
         " (to make and change files there: the lock, the run log and report, the chart-number file, the backups).";
}

}  // namespace

WorkFolderLock::~WorkFolderLock() { Release(); }

bool WorkFolderLock::Acquire(const std::string& folder, std::string* error) {
  // flock treats two opens of one file as rivals even within a process, so a lock still held here
  // would block the new one.
  Release();
  const std::string path = JoinPath(folder, kLockName);
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the lock;
  // O_NOFOLLOW makes a symbolic link under this name fail.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int reason = errno;
    *error = "Cannot lock the working folder " + folder + ": " + path + ": " + std::strerror(reason) +
             RightNeeded(folder, reason);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(fd);
    *error = reason == EWOULDBLOCK
                 ? "Another Tessel run is using the working folder " + folder + "; try again when it has finished."
                 : "Cannot lock the working folder " + folder + ": " + path + ": " + std::strerror(reason);
    return false;
  }
  fd_ = fd;
  return true;
}

void WorkFolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tessel
