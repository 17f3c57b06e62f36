/*
 * Puts time-stamped lines on disk through a single append-mode descriptor. Write formats a line
 * and either adds it to the held text or passes it to Append, which has OpenFile supply the
 * descriptor and then writes until all bytes are out. WriteHeld sends the held text down the same
 * path in one go. The first failure text stays until Configure clears it.
 */
#include "context/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/util/text.h"

namespace tessel {

RunLog::~RunLog() { CloseFile(); }

void RunLog::Configure(std::string path, int logging, int debug) {
  CloseFile();
  path_ = std::move(path);
  logging_ = logging;
  debug_ = debug;
  failure_.clear();
}

std::string FormatLogLine(int hour, int minute, int second, int millisecond, std::string_view prefix,
                          std::string_view message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", hour, minute, second, millisecond);
  std::string line = stamp;
  line += EscapeControlChars(prefix);
  line += ' ';
  line += EscapeControlChars(message);
  line += '\n';
  return line;
}

bool RunLog::Write(std::string_view message, const char* prefix) const {
  if (logging_ <= 0 && debug_ <= 0) return true;
  if (path_.empty()) return true;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::string line = FormatLogLine(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis),
                                         prefix ? prefix : "", message);
  if (holding_) {
    held_ += line;
    return true;
  }
  return Append(line);
}

bool RunLog::OpenFile() const {
  struct stat status{};
  // The link count falls to 0 once the file is deleted, although writes to the descriptor would
  // still succeed and be lost with it. A renamed file keeps its link and goes on being used.
  if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_nlink > 0) return true;
  CloseFile();
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

void RunLog::CloseFile() const {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RunLog::Append(const std::string& lines) const {
  // Cleared so that a write returning 0, which sets no error, is not blamed on an older one.
  errno = 0;
  bool written = OpenFile();
  for (size_t done = 0; written && done < lines.size();) {
    const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    // A short write goes on where it ended: with 60 of 100 bytes taken, the next call sends the
    // last 40.
    if (written) done += static_cast<size_t>(n);
  }
  if (!written) {
    if (failure_.empty()) {
      failure_ = "cannot write the run log " + path_ + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
    }
    // Opened again for the next line, which may find room or a folder again.
    CloseFile();
  }
  return written;
}

bool RunLog::WriteHeld() {
  holding_ = false;
  // Emptied before the write, so lines that fail are not sent again by a later call.
  const std::string lines = std::exchange(held_, {});
  return lines.empty() || Append(lines);
}

void RunLog::DropHeld() {
  holding_ = false;
  held_.clear();
}

}  // namespace tessel
