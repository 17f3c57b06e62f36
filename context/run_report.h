#pragma once
// The run report: one self-contained HTML page per run, beside the run log,
// that an office manager can read in a minute: what the run was asked to do,
// what it decided, per record kind what arrived in INTO, what the check
// after the merge found, how long each phase took, and what could not be
// written. It reads without a network: styles and charts are inline, and its
// only links point at the run's own files next to it.

#include <string>
#include <utility>
#include <vector>

namespace tessel {

// One record kind: FROM rows of the moved patients and what became of them.
struct ReportKind {
  std::string name;     // e.g. "Recalls (PATRCL)"
  long fromRows = -1;   // -1 when not counted
  long added = 0;
  long duplicates = 0;
  long notWritten = 0;
  long leftOut = 0;     // left out by the transfer's own rule
  // FROM rows not accounted for by the four numbers (shown only when the
  // FROM rows were counted).
  long Unaccounted() const { return fromRows < 0 ? 0 : fromRows - (added + duplicates + notWritten + leftOut); }
};

// A table of its own (e.g. the possible matches): headers and rows of text.
struct ReportTable {
  std::string title{};
  std::string note{};
  std::vector<std::string> headers{};
  std::vector<std::vector<std::string>> rows{};
  bool problem = false;  // shown in the colour of a problem
};

struct RunReportData {
  std::string title{};    // e.g. "Tessel run of 2026-12-18 19:40:12"
  std::string started{};
  std::string ended{};
  std::string outcome{};  // what the run told the operator at the end
  bool completed = false;
  bool preview = false;
  std::vector<std::pair<std::string, std::string>> settings{};   // name, value
  std::vector<std::pair<std::string, std::string>> decisions{};  // e.g. "Patients added", "412"
  std::vector<ReportKind> kinds{};
  bool verified = false;                // verification ran
  std::string notVerified{};            // why not, when it did not
  std::vector<std::string> verificationNotes{};  // what it looked at, how long it took
  std::vector<std::string> problems{};  // what verification found; empty = sound
  std::vector<std::pair<std::string, double>> phases{};  // name, seconds
  std::vector<std::string> notWritten{};                 // the "*** NOT WRITTEN" lines
  long notWrittenLeftOut = 0;                            // lines beyond those listed
  std::vector<ReportTable> tables{};
  std::vector<std::pair<std::string, std::string>> links{};  // label, file name beside the report
};

// The page for `data`: well-formed HTML5 with every text escaped.
std::string RenderRunReport(const RunReportData& data);

// Writes the page to `path` (replacing a file of that name atomically).
// False with *error when it cannot be written.
[[nodiscard]] bool WriteRunReport(const std::string& path, const RunReportData& data, std::string* error);

}  // namespace tessel
