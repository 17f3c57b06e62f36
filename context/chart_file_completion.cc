/*
 * Brings the file up to the journal by appending only the lines it lacks. The text is read whole,
 * cut back to its last complete line and counted line by line; each journal line then uses up one
 * counted copy or joins the text to append. A second call with the same lines therefore adds
 * nothing.
 */
#include "context/chart_file_completion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "context/chart_number_file.h"

namespace tessel {

namespace {

std::string Reason() { return errno != 0 ? std::strerror(errno) : "write failed"; }

}  // namespace

bool CompleteChartNumberFile(const std::string& path, const std::vector<ChartLine>& lines, long* added,
                             std::string* error) {
  *added = 0;
  std::string text;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    if (!in.good() && !in.eof()) {
      *error = "cannot read the chart-number file " + path;
      return false;
    }
    text = whole.str();
  }
  const size_t lastBreak = text.rfind('\n');
  // Length up to and including the last line break, or 0 without one. For "A1,B1\nA2,B" it is 6,
  // so the 4 characters of the torn line are cut.
  const size_t whole = lastBreak == std::string::npos ? 0 : lastBreak + 1;
  if (whole < text.size()) {
    std::filesystem::resize_file(path, whole, ec);
    if (ec) {
      *error = "cannot write the chart-number file " + path + ": " + ec.message();
      return false;
    }
    text.resize(whole);
  }

  std::map<std::string, long> present;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    present[text.substr(start, end - start + 1)] += 1;
    start = end + 1;
  }
  std::string missing;
  for (const ChartLine& line : lines) {
    const std::string shown = ChartNumberLine(line.fromChart, line.intoChart);
    auto found = present.find(shown);
    if (found != present.end() && found->second > 0) {
      // Using up a copy keeps duplicates right: two equal journal lines against one in the file
      // append one.
      --found->second;
    } else {
      missing += shown;
      ++*added;
    }
  }
  if (missing.empty()) return true;
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "a");
  bool written = file != nullptr && std::fwrite(missing.data(), 1, missing.size(), file) == missing.size();
  // fclose runs even after a short write, and its own failure counts, since buffered text may
  // reach the disk only here.
  if (file) written = std::fclose(file) == 0 && written;
  if (!written) {
    *error = "cannot write the chart-number file " + path + ": " + Reason();
    return false;
  }
  return true;
}

}  // namespace tessel
