#pragma once
// The day's chart-number file, chartno-<date>.csv in the working directory:
// one line "<old chart number>,<new chart number>" per moved patient.
//
// It is opened for appending, never truncated: a second start on the same day
// (even a cancelled one) keeps the old-to-new numbers of the day's earlier
// runs, which are the only record of them outside INTO. It is how the office
// finds its patients again, so a line that cannot be written is not lost
// silently: the first failure is kept (Failed, Failure) and the merge stops.

#include <cstdio>
#include <string>
#include <string_view>

namespace tessel {

class ChartNumberFile {
 public:
  ChartNumberFile() = default;
  ~ChartNumberFile();
  ChartNumberFile(const ChartNumberFile&) = delete;
  ChartNumberFile& operator=(const ChartNumberFile&) = delete;

  // Opens (creating it when missing) `path` for appending and forgets an
  // earlier failure. False when it cannot be opened; Failure() says why.
  bool Open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // Writes ChartNumberLine(from, into) and flushes it to the file at once.
  // False when the file is not open or the line could not be written (the
  // disk is full...); Failed() then stays true.
  [[nodiscard]] bool WriteLine(std::string_view fromChart, std::string_view intoChart);

  // True once the file could not be opened or a line not written.
  bool Failed() const { return !failure_.empty(); }
  // "cannot write the chart-number file <path>: <reason>" (or "cannot open
  // ..."), "" when nothing failed.
  const std::string& Failure() const { return failure_; }
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string failure_;
};

// One line of the file, with its end: the two numbers, a comma between them.
// A number is written in double quotes (an inner quote doubled) when it holds
// a comma or a quote, and its control characters and backslashes are escaped
// (EscapeControlChars), so every patient stays on one line of two fields. A
// number a spreadsheet would run as a formula (=, +, - or @ first) gets an
// apostrophe before it. A number of letters and digits (and the chart
// suffix) is written as it is.
std::string ChartNumberLine(std::string_view fromChart, std::string_view intoChart);

}  // namespace tessel
