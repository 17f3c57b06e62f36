/*
 * Turns pairs of chart numbers into CSV lines and appends them to a file through stdio. The line
 * text is built apart from the stream, so CompleteChartNumberFile can compare whole lines with
 * what WriteLine wrote. The first failure text is kept until the next Open.
 */
#include "context/chart_number_file.h"

#include <cerrno>
#include <cstring>

#include "platform/util/csv_text.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

std::string Field(std::string_view chart) {
  // The apostrophe goes on before the quoting test, so it ends up inside the quotes: =1,2 becomes
  // "'=1,2".
  const std::string shown = (StartsAsFormula(chart) ? "'" : "") + EscapeControlChars(chart);
  if (shown.find_first_of(",\"") == std::string::npos) return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string Reason() { return errno != 0 ? std::strerror(errno) : "write failed"; }

}  // namespace

std::string ChartNumberLine(std::string_view fromChart, std::string_view intoChart) {
  return Field(fromChart) + "," + Field(intoChart) + "\n";
}

ChartNumberFile::~ChartNumberFile() { Close(); }

bool ChartNumberFile::Open(const std::string& path) {
  Close();
  path_ = path;
  failure_.clear();
  errno = 0;
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) failure_ = "cannot open the chart-number file " + path + ": " + Reason();
  return file_ != nullptr;
}

bool ChartNumberFile::WriteLine(std::string_view fromChart, std::string_view intoChart) {
  if (!file_) {
    if (failure_.empty()) failure_ = "the chart-number file is not open";
    return false;
  }
  const std::string line = ChartNumberLine(fromChart, intoChart);
  // A successful call need not reset errno, so a stale value would give Reason the wrong cause.
  errno = 0;
  // fwrite may only fill the buffer; a full disk can show first at the flush.
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
  if (!written && failure_.empty()) failure_ = "cannot write the chart-number file " + path_ + ": " + Reason();
  return written;
}

void ChartNumberFile::Close() {
  if (file_ && std::fclose(file_) != 0 && failure_.empty()) {
    failure_ = "cannot write the chart-number file " + path_ + ": " + Reason();
  }
  file_ = nullptr;
}

}  // namespace tessel
