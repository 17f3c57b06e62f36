#pragma once
// A lock on the working folder, so that two runs never write one INTO at
// once: an exclusive flock on the file .tessel.lock in that folder, held for
// the object's life and dropped by the system when the process ends.

#include <string>

namespace tessel {

class WorkFolderLock {
 public:
  WorkFolderLock() = default;
  ~WorkFolderLock();
  WorkFolderLock(const WorkFolderLock&) = delete;
  WorkFolderLock& operator=(const WorkFolderLock&) = delete;

  // Takes the lock on `folder` without waiting. False with *error set when
  // another run holds it or the lock file cannot be made.
  [[nodiscard]] bool Acquire(const std::string& folder, std::string* error);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace tessel
