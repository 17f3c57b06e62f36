/*
 * Turns the collected data of one run into a single HTML page with its style and bar chart inline.
 * RenderRunReport appends the page to one string from top to bottom, and small helpers add
 * headings, tables, lists and links to that same string. Text from the data passes through Escape
 * on its way in, while fixed wording is added as it stands. WriteRunReport renders the whole page
 * first and then hands it over to be written.
 */
#include "context/run_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/util/paths.h"

namespace tessel {

namespace {

// Text for HTML content and attribute values; control characters other than
// tab and line breaks are shown as U+FFFD so nothing can end an element.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // The cast matters where char is signed: bytes of 0x80 and above, which make up UTF-8
        // letters, would otherwise compare as negative and be replaced. A carriage return is not
        // among the exceptions and is replaced too.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
          // These three bytes are U+FFFD in UTF-8, the character set the page declares.
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// A negative value means not counted and becomes a dash, which the legend below the table
// explains. The result is finished HTML and must not go through Escape, which would turn the
// dash's ampersand into visible text.
std::string Number(long value) { return value < 0 ? "&ndash;" : std::to_string(value); }

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// The class names here (n, ok, bad, preview, legend, warn, cmd) are written literally into the
// markup further down, so renaming one means changing both places.
constexpr const char* kStyle =
    "body{font-family:system-ui,sans-serif;margin:2em auto;max-width:62em;color:#222;line-height:1.4}"
    "h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.8em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}td,th{padding:.25em .7em;border-bottom:1px solid #e4e4e4;"
    "text-align:left;vertical-align:top}th{background:#f3f3f3}td.n{text-align:right;font-variant-numeric:tabular-nums}"
    ".ok{color:#17692c;font-weight:bold}.bad{color:#a4161a;font-weight:bold}.preview{background:#fff3c4;"
    "padding:.4em .8em;border:1px solid #e0c050}.legend span{display:inline-block;width:.9em;height:.9em;"
    "margin:0 .3em 0 1em;vertical-align:-.1em}pre{white-space:pre-wrap;font-size:.9em}"
    "td small{color:#555}summary{cursor:pointer;margin:.5em 0}.warn{background:#fdecea;padding:.4em .8em;"
    "border:1px solid #e0a0a0}code,pre.cmd{background:#f3f3f3;padding:.1em .3em}dt{font-weight:bold}dd{margin:0 0 .4em 1.5em}";

// Bar colours: FROM rows, added, duplicates, not written, left out by rule.
constexpr int kBars = 5;
// The position is the meaning: the values array in KindChart and the labels array in
// RenderRunReport follow this same order. A colour moved or added here without them would make the
// legend name the wrong bars.
constexpr const char* kColours[kBars] = {"#9aa5b1", "#2f7d32", "#d79b00", "#b3261e", "#6a5acd"};

// A horizontal bar chart of every kind's five numbers, inline SVG.
std::string KindChart(const std::vector<ReportKind>& kinds) {
  // Starts at 1 rather than 0 because it is the divisor for the bar widths; a list whose counts
  // are all zero or negative would otherwise divide by zero.
  long largest = 1;
  for (const ReportKind& k : kinds) {
    largest = std::max({largest, k.fromRows, k.added, k.duplicates, k.notWritten, k.leftOut});
  }
  constexpr int kLabel = 210, kBarArea = 440, kBar = 7, kGroup = kBars * kBar + 10;
  // Each kind takes 5 bars of 7 pixels plus a gap of 10, so 45 pixels; three kinds make a chart 3
  // * 45 + 10 = 145 pixels high.
  const int height = static_cast<int>(kinds.size()) * kGroup + 10;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kLabel + kBarArea + 70) +
                    "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"Rows per record kind\">";
  int y = 5;
  for (const ReportKind& k : kinds) {
    // The text baseline lies 17 pixels below the top of the group, which puts the name beside the
    // middle of its five bars.
    svg += "<text x=\"0\" y=\"" + std::to_string(y + 2 * kBar + 3) + "\" font-size=\"12\">" + Escape(k.name) +
           (k.code.empty() ? "" : " (" + Escape(k.code) + ")") + "</text>";
    const long values[kBars] = {k.fromRows, k.added, k.duplicates, k.notWritten, k.leftOut};
    for (int i = 0; i < kBars; ++i) {
      // Only the numbers that are there: a zero or an uncounted value
      // draws no bar and no label.
      if (values[i] <= 0) continue;
      // Scaled so that the largest count of all kinds fills the 440 pixels. With a largest count
      // of 2000, 500 rows give 110 pixels, and 1 row gives 0.22, cut to 0 and then drawn 1 pixel
      // wide so that it stays visible. The product is taken in double, so a big count cannot
      // overflow.
      const int width = static_cast<int>(static_cast<double>(values[i]) * kBarArea / static_cast<double>(largest));
      svg += "<rect x=\"" + std::to_string(kLabel) + "\" y=\"" + std::to_string(y + i * kBar) + "\" width=\"" +
             std::to_string(std::max(width, 1)) + "\" height=\"" + std::to_string(kBar - 1) + "\" fill=\"" +
             kColours[i] + "\"/>";
      svg += "<text x=\"" + std::to_string(kLabel + width + 4) + "\" y=\"" + std::to_string(y + i * kBar + kBar - 1) +
             "\" font-size=\"8\">" + std::to_string(values[i]) + "</text>";
    }
    y += kGroup;
  }
  return svg + "</svg>";
}

// The title goes in without escaping, so it has to be fixed text, as it is in the calls below; a
// title that comes from the data is escaped by SectionOf instead.
void Section(std::string& html, const char* title) { html += std::string("<h2>") + title + "</h2>\n"; }

void PairTable(std::string& html, const std::vector<std::pair<std::string, std::string>>& rows) {
  html += "<table>\n";
  for (const auto& [name, value] : rows) html += "<tr><th>" + Escape(name) + "</th><td>" + Escape(value) + "</td></tr>\n";
  html += "</table>\n";
}

// A table with its title as a heading; folded when it is long.
void Table(std::string& html, const ReportTable& table, const char* heading) {
  // A table of exactly kUnfoldedRows rows still stays open. When folded, the title becomes the
  // summary line with the row count, and the heading level passed in is not used.
  const bool folded = table.rows.size() > kUnfoldedRows;
  const std::string title = Escape(table.title);
  if (folded) {
    html += "<details>\n<summary><b>" + title + "</b> (" + std::to_string(table.rows.size()) + " rows)</summary>\n";
  } else if (!table.title.empty()) {
    html += std::string("<") + heading + ">" + title + "</" + heading + ">\n";
  }
  const char* paragraph = table.problem ? "<p class=\"bad\">" : "<p>";
  if (!table.note.empty()) html += paragraph + Escape(table.note) + "</p>\n";
  // Without rows no header row is drawn, only the title, the note and the closing remark.
  // Returning here leaves no details element open, since a table of 0 rows is never folded.
  if (table.rows.empty()) {
    if (!table.more.empty()) html += "<p>" + Escape(table.more) + "</p>\n";
    return;
  }
  html += "<table>\n<tr>";
  for (const std::string& header : table.headers) html += "<th>" + Escape(header) + "</th>";
  html += "</tr>\n";
  for (const auto& row : table.rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += "<td>" + Escape(cell) + "</td>";
    html += "</tr>\n";
  }
  html += "</table>\n";
  if (!table.more.empty()) html += "<p>" + Escape(table.more) + "</p>\n";
  if (folded) html += "</details>\n";
}

void Links(std::string& html, const std::vector<std::pair<std::string, std::string>>& links) {
  // Leaves out the list altogether rather than writing one without entries.
  if (links.empty()) return;
  html += "<ul>\n";
  for (const auto& [label, file] : links) {
    html += "<li><a href=\"" + Escape(file) + "\">" + Escape(label) + "</a></li>\n";
  }
  html += "</ul>\n";
}

void SectionOf(std::string& html, const ReportSection& section) {
  html += "<h2>" + Escape(section.title) + "</h2>\n";
  for (const ReportParagraph& paragraph : section.paragraphs) {
    html += "<p>" + Escape(paragraph.text) + "</p>\n";
    // The command gets a block of its own right after the paragraph it belongs to, with its line
    // breaks kept.
    if (!paragraph.command.empty()) html += "<pre class=\"cmd\">" + Escape(paragraph.command) + "</pre>\n";
  }
  if (!section.items.empty()) {
    html += "<ul>\n";
    for (const std::string& item : section.items) html += "<li>" + Escape(item) + "</li>\n";
    html += "</ul>\n";
  }
  // One level below the section's own h2; the tables at the end of the report stand alone and get
  // h2 themselves.
  for (const ReportTable& table : section.tables) Table(html, table, "h3");
  Links(html, section.links);
}

// What the words of the table of kinds mean.
constexpr const char* kKindWords =
    "<dl>\n<dt>Added</dt><dd>FROM rows written to INTO as new rows, and the policy notes the merge writes itself "
    "(they have no FROM row).</dd>\n"
    "<dt>Duplicates</dt><dd>FROM rows that INTO held already (for patients: the FROM patients merged into the INTO "
    "patient they match); each is a \"*** DUP\" line in the run log and was not written a second time. A matched "
    "patient's medical record is merged into the one INTO held, code by code, and counted here too.</dd>\n"
    "<dt>Not written</dt><dd>rows INTO refused; each is a \"*** NOT WRITTEN\" line with its reason "
    "(see What stayed behind).</dd>\n"
    "<dt>Left out by rule</dt><dd>rows the merge does not move by its own rules: those of a deleted patient, an "
    "empty note, a booked appointment not after ApptBookedDate, a claim or plan with nothing to carry, a photo or "
    "document whose file cannot move, the members of a record that could not be written.</dd>\n"
    "<dt>Not counted</dt><dd>the check did not count the FROM rows of this kind (its rows also come another way "
    "under the chosen tiers, or the merge did not run in one go), so there is no sum to check; "
    "&ndash; stands for a number not counted.</dd>\n</dl>\n";

std::string KindCell(const ReportKind& k) {
  // Without a code the name moves up to the main line. The chart labels put the two the other way
  // round, with the name first and the code in brackets.
  if (k.code.empty()) return "<td>" + Escape(k.name) + "</td>";
  return "<td>" + Escape(k.code) + "<br><small>" + Escape(k.name) + "</small></td>";
}

}  // namespace

// Most parts vanish when their data is empty. What stayed behind and Verification are written in
// any case, with a sentence for the empty state, so a reader can tell nothing found from nothing
// said.
std::string RenderRunReport(const RunReportData& data) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     Escape(data.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + Escape(data.title) + "</h1>\n";
  if (data.preview) {
    html += "<p class=\"preview\">PREVIEW: this run worked on a scratch copy of INTO. INTO, FROM and their "
            "folders were not changed.</p>\n";
  }
  html += std::string("<p class=\"") + (data.completed ? "ok" : "bad") + "\">" + Escape(data.outcome) + "</p>\n";
  html += "<p>Started " + Escape(data.started) + ", ended " + Escape(data.ended) + ".</p>\n";
  if (!data.warnings.empty()) {
    Section(html, "Warnings");
    html += "<div class=\"warn\"><ul>\n";
    for (const std::string& warning : data.warnings) html += "<li>" + Escape(warning) + "</li>\n";
    html += "</ul></div>\n";
  }
  for (const ReportSection& section : data.sections) SectionOf(html, section);
  Section(html, "What stayed behind");
  // What counts is whether the table is set, not whether it has rows: a set table without rows
  // still prints its title and note instead of the sentence below.
  if (data.filesLeftBehind) {
    Table(html, *data.filesLeftBehind, "h3");
  } else {
    html += "<p>Every document and photo of the moved patients was moved or copied.</p>\n";
  }
  html += "<h3>Records not written</h3>\n";
  if (data.notWritten.empty()) {
    html += "<p>None.</p>\n";
  } else {
    const bool folded = data.notWritten.size() > kUnfoldedRows;
    if (folded) html += "<details>\n<summary>" + std::to_string(data.notWritten.size()) + " lines</summary>\n";
    // The lines are put in preformatted text, one per row, and the same limit as for tables
    // decides whether the block is folded.
    html += "<pre>";
    for (const std::string& line : data.notWritten) html += Escape(line) + "\n";
    html += "</pre>\n";
    if (folded) html += "</details>\n";
    // The list can be a shortened one; this count tells the reader how many lines to look for
    // elsewhere, with the place added when it is known.
    if (data.notWrittenLeftOut > 0) {
      html += "<p>... and " + std::to_string(data.notWrittenLeftOut) + " more in the run log" +
              (data.notWrittenWhere.empty() ? "" : " (" + Escape(data.notWrittenWhere) + ")") + ".</p>\n";
    }
  }

  if (!data.settings.empty()) {
    Section(html, "Settings of the run");
    PairTable(html, data.settings);
  }
  if (!data.decisions.empty()) {
    Section(html, "Decisions");
    PairTable(html, data.decisions);
  }
  if (!data.kinds.empty()) {
    Section(html, "Records per kind");
    html += "<p class=\"legend\">";
    // Same order as kColours, since both are read with the same index below.
    const char* labels[kBars] = {"FROM rows of the moved patients", "added to INTO", "duplicates left out",
                                 "not written", "left out by rule"};
    for (int i = 0; i < kBars; ++i) {
      html += std::string("<span style=\"background:") + kColours[i] + "\"></span>" + labels[i];
    }
    html += "</p>\n" + KindChart(data.kinds) + "\n<table>\n<tr><th>Kind</th><th>FROM rows</th><th>Added</th>"
            "<th>Duplicates</th><th>Not written</th><th>Left out by rule</th><th>Count</th></tr>\n";
    for (const ReportKind& k : data.kinds) {
      const long unaccounted = k.Unaccounted();
      // An uncounted kind is sorted out first, so its difference is worked out but never judged.
      // After that only exactly 0 adds up; a negative difference is shown as bad just like a
      // positive one.
      const std::string count = k.fromRows < 0     ? "<td>not counted</td>"
                                : unaccounted == 0 ? "<td class=\"ok\">adds up</td>"
                                                   : "<td class=\"bad\">" + std::to_string(unaccounted) +
                                                         " not accounted for</td>";
      // The cells follow the header row written above, kind first and verdict last, so a new
      // column has to be added in both places.
      html += "<tr>" + KindCell(k) + "<td class=\"n\">" + Number(k.fromRows) + "</td><td class=\"n\">" +
              Number(k.added) + "</td><td class=\"n\">" + Number(k.duplicates) + "</td><td class=\"n\">" +
              Number(k.notWritten) + "</td><td class=\"n\">" + Number(k.leftOut) + "</td>" + count + "</tr>\n";
    }
    html += "</table>\n";
    html += kKindWords;
  }
  Section(html, "Verification");
  // Tested before the problem list, because a run that was not verified can have an empty list as
  // well and would otherwise be reported as sound.
  if (!data.verified) {
    html += "<p>Not verified." + (data.notVerified.empty() ? "" : " " + Escape(data.notVerified)) + "</p>\n";
  } else if (data.problems.empty()) {
    html += "<p class=\"ok\">INTO is sound: every record of this run has its owner, every number is unique and "
            "every count that was made adds up.</p>\n";
  } else {
    html += "<p class=\"bad\">" + std::to_string(data.problems.size()) + " problem(s) found:</p>\n<ul>\n";
    for (const std::string& problem : data.problems) html += "<li>" + Escape(problem) + "</li>\n";
    html += "</ul>\n";
  }
  // Printed after each of the three outcomes, also when nothing was verified.
  for (const std::string& note : data.verificationNotes) html += "<p>" + Escape(note) + "</p>\n";
  if (!data.phases.empty()) {
    Section(html, "Time of each phase");
    html += "<table>\n";
    for (const auto& [name, seconds] : data.phases) {
      html += "<tr><th>" + Escape(name) + "</th><td class=\"n\">" + Seconds(seconds) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  for (const ReportTable& table : data.tables) Table(html, table, "h2");
  if (!data.links.empty()) {
    Section(html, "Files of this run");
    Links(html, data.links);
  }
  html += "</body>\n</html>\n";
  return html;
}

bool WriteRunReport(const std::string& path, const RunReportData& data, std::string* error) {
  // The page is complete in memory before the write begins, and the result and error text of the
  // write go back to the caller unchanged.
  return WriteFileAtomically(path, RenderRunReport(data), error);
}

}  // namespace tessel
