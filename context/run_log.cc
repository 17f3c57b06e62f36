#include "context/run_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/util/text.h"

namespace tessel {

void RunLog::Configure(std::string path, int logging, int debug) {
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

bool RunLog::Append(const std::string& lines) const {
  errno = 0;
  std::FILE* file = std::fopen(path_.c_str(), "a+");
  bool written = file != nullptr;
  if (written) {
    written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    // The close flushes: a full disk is noticed here at the latest.
    written = std::fclose(file) == 0 && written;
  }
  if (!written && failure_.empty()) {
    failure_ = "cannot write the run log " + path_ + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
  }
  return written;
}

bool RunLog::WriteHeld() {
  holding_ = false;
  const std::string lines = std::exchange(held_, {});
  return lines.empty() || Append(lines);
}

void RunLog::DropHeld() {
  holding_ = false;
  held_.clear();
}

}  // namespace tessel
