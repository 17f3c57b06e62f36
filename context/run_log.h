#pragma once
// The run log: one time-stamped line per decision, in the day's file
//   <working directory>/TesselLogs/Tessel-<date>.log
// opened, appended and closed for every line, so the log is complete on disk
// after every call, also when the program is ended by force.

#include <string>
#include <string_view>

namespace tessel {

class RunLog {
 public:
  // Logging is on when `logging` > 0 or `debug` >= 1; `path` is the day's
  // file ("" = off).
  void Configure(std::string path, int logging, int debug);
  const std::string& path() const { return path_; }
  bool enabled() const { return (logging_ > 0 || debug_ > 0) && !path_.empty(); }

  // Appends "[hh:mm:ss.mmm] <prefix> <message>\n"; a null prefix leaves the
  // prefix empty (two blanks after the time stamp). A file that cannot be
  // opened loses the line silently; the run goes on.
  void Write(std::string_view message, const char* prefix) const;

 private:
  std::string path_;
  int logging_ = 0;
  int debug_ = 0;
};

// The one log line as Write formats it, for a given time of day.
std::string FormatLogLine(int hour, int minute, int second, int millisecond, std::string_view prefix,
                          std::string_view message);

}  // namespace tessel
