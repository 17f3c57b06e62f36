#pragma once
// The run report: one self-contained HTML page per run, beside the run log,
// that an office manager can read in a minute: what the run was asked to do,
// what it decided, per record kind what arrived in INTO, what the check
// after the merge found, how long each phase took, and what could not be
// written. It reads without a network: styles and charts are inline, and its
// only links point at the run's own files next to it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

// One record kind: FROM rows of the moved patients and what became of them.
struct ReportKind {
  std::string name;     // what the office calls its rows, e.g. "Recalls"
  long fromRows = -1;   // -1 when not counted
  long added = 0;
  long duplicates = 0;
  long notWritten = 0;
  long leftOut = 0;     // left out by the transfer's own rule
  std::string code{};   // its table, e.g. "PATRCL"; shown above the name
  long made = 0;        // of the added and not written, rows the run made itself (no FROM row)
  // FROM rows not accounted for by the four numbers (shown only when the
  // FROM rows were counted).
  long Unaccounted() const {
    return fromRows < 0 ? 0 : fromRows - (added + duplicates + notWritten + leftOut - made);
  }
};

// A table of its own (e.g. the possible matches): headers and rows of text.
// A table of more than kUnfoldedRows rows is folded (a <details> element
// that shows its title and row count until it is opened).
struct ReportTable {
  std::string title{};
  std::string note{};
  std::vector<std::string> headers{};
  std::vector<std::vector<std::string>> rows{};
  std::string more{};    // a line below the rows (e.g. where the rest are listed)
  bool problem = false;  // its note shown in the colour of a problem
};
inline constexpr size_t kUnfoldedRows = 12;

// A paragraph, and a command to type that it introduces (may be empty).
struct ReportParagraph {
  std::string text{};
  std::string command{};
};

// A section of the page: a heading with paragraphs, a list, tables and links
// to the run's files, in that order.
struct ReportSection {
  std::string title{};
  std::vector<ReportParagraph> paragraphs{};
  std::vector<std::string> items{};
  std::vector<ReportTable> tables{};
  std::vector<std::pair<std::string, std::string>> links{};  // label, file name beside the report
};

struct RunReportData {
  std::string title{};    // e.g. "Tessel run of 2026-12-18 19:40:12"
  std::string started{};
  std::string ended{};
  std::string outcome{};  // what the run told the operator at the end
  bool completed = false;
  bool preview = false;
  std::vector<std::string> warnings{};  // settings the run took as they stand, though out of range
  // What to do next, who went where, how to undo, the repairs: in this order
  // after the outcome.
  std::vector<ReportSection> sections{};
  std::optional<ReportTable> filesLeftBehind{};  // documents and photos that stayed in FROM
  std::string notWrittenWhere{};                 // where every record not written is listed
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
