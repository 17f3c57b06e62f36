#include "context/chart_file_completion.h"

#include <map>
#include <set>

#include "context/chart_number_file.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

// The whole lines of `text`, each with its line break; a last line without
// one is left out.
std::vector<std::string> WholeLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool CompleteChartNumberFile(const std::string& path, const std::vector<ChartLine>& lines, long* added,
                             long* removed, std::string* error) {
  *added = 0;
  *removed = 0;
  std::string text;
  if (FileExists(path) && !ReadWholeFile(path, size_t{1} << 30, &text, error)) {
    *error = "cannot read the chart-number file " + path + ": " + *error;
    return false;
  }
  std::vector<std::string> journal;
  for (const ChartLine& line : lines) journal.push_back(ChartNumberLine(line.fromChart, line.intoChart));
  const std::set<std::string> known(journal.begin(), journal.end());

  const std::vector<std::string> held = WholeLines(text);
  size_t first = 0;
  while (first < held.size() && known.count(held[first]) == 0) ++first;
  std::string completed;
  for (size_t i = 0; i < first; ++i) completed += held[i];
  // What the file holds from the journal's first line on, against the
  // journal's lines, counted both ways for the log.
  std::map<std::string, long> unmatched;
  for (size_t i = first; i < held.size(); ++i) ++unmatched[held[i]];
  for (const std::string& line : journal) {
    completed += line;
    long& count = unmatched[line];
    if (count > 0) {
      --count;
    } else {
      ++*added;
    }
  }
  for (const auto& [line, count] : unmatched) *removed += count;
  if (completed == text && FileExists(path)) return true;
  if (!WriteFileAtomically(path, completed, error)) {
    *error = "cannot write the chart-number file " + path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace tessel
