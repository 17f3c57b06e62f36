#pragma once
// The run log: one time-stamped line per decision, in the day's file
//   <working directory>/TesselLogs/Tessel-<date>.log
// kept open and appended to with one write per call, so the log is complete
// on disk after every call, also when the program is ended by force; a file
// removed while the program runs is made again by the next line. (Lines held
// for work that may be done again, Hold, reach the file together when it is
// done.)
//
// The log is the operator's record of what a run did: a line that cannot be
// written is not lost silently. The first failure is kept (Failed, Failure),
// and a task that sees it stops.

#include <string>
#include <string_view>

namespace tessel {

class RunLog {
 public:
  RunLog() = default;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();

  // Logging is on when `logging` > 0 or `debug` >= 1; `path` is the day's
  // file ("" = off). Forgets an earlier failure.
  void Configure(std::string path, int logging, int debug);
  const std::string& path() const { return path_; }
  bool enabled() const { return (logging_ > 0 || debug_ > 0) && !path_.empty(); }

  // Appends "[hh:mm:ss.mmm] <prefix> <message>\n"; a null prefix leaves the
  // prefix empty (two blanks after the time stamp). Control characters of
  // the prefix and the message are written escaped, so a value can never
  // start a line of its own. False when the line could not be written
  // (the file cannot be opened, the disk is full...); Failed() then stays
  // true. True also when logging is off.
  bool Write(std::string_view message, const char* prefix) const;

  // While held, lines are kept in memory, each with the time it was
  // written, instead of going to the file: for work that may be undone and
  // done again, whose first attempt must not be told. WriteHeld writes them
  // (false, as Write, when one could not be written), DropHeld forgets them;
  // either ends the hold.
  void Hold() { holding_ = true; }
  bool WriteHeld();
  void DropHeld();

  // True once a line could not be written since Configure.
  bool Failed() const { return !failure_.empty(); }
  // "cannot write the run log <path>: <reason>" for the first line that
  // could not be written; "" when none.
  const std::string& Failure() const { return failure_; }

 private:
  std::string path_;
  int logging_ = 0;
  int debug_ = 0;
  // Written by the const Write: the state of the file, not of the settings.
  mutable std::string failure_;
  bool holding_ = false;
  mutable std::string held_;  // the lines held, formatted

  // The day's file, open for appending: opened on the first line, again
  // when the file lost its name; Configure closes it.
  mutable int fd_ = -1;

  // Appends `lines` to the file. False (with failure_) when it could not.
  bool Append(const std::string& lines) const;
  bool OpenFile() const;
  void CloseFile() const;
};

// The one log line as Write formats it, for a given time of day; control
// characters of `prefix` and `message` are escaped (EscapeControlChars).
std::string FormatLogLine(int hour, int minute, int second, int millisecond, std::string_view prefix,
                          std::string_view message);

}  // namespace tessel
