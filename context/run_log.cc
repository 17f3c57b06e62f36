#include "context/run_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tessel {

void RunLog::Configure(std::string path, int logging, int debug) {
  path_ = std::move(path);
  logging_ = logging;
  debug_ = debug;
}

std::string FormatLogLine(int hour, int minute, int second, int millisecond, std::string_view prefix,
                          std::string_view message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", hour, minute, second, millisecond);
  std::string line = stamp;
  line += prefix;
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

void RunLog::Write(std::string_view message, const char* prefix) const {
  if (logging_ <= 0 && debug_ <= 0) return;
  if (path_.empty()) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::string line = FormatLogLine(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis),
                                         prefix ? prefix : "", message);
  std::FILE* file = std::fopen(path_.c_str(), "a+");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace tessel
