#pragma once
// The day's chart-number file, chartno-<date>.csv in the working directory:
// one line "<old chart number>,<new chart number>" per moved patient.
//
// It is opened for appending, never truncated: a second start on the same day
// (even a cancelled one) keeps the old-to-new numbers of the day's earlier
// runs, which are the only record of them outside INTO.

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

  // Opens (creating it when missing) `path` for appending. False when it
  // cannot be opened; lines are then not written.
  bool Open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  // Writes "<from>,<into>\n" and flushes it to the file at once.
  void WriteLine(std::string_view fromChart, std::string_view intoChart);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tessel
