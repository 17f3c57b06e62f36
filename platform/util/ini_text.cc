/*
 * Splits a settings text into lines and classifies each in one forward pass: find the line's end,
 * trim it, then test for blank, comment, section header and setting, in that order. Results are
 * byte offsets into the caller's text, not copies, so they are only meaningful together with that
 * same text. The one fact carried from line to line is whether a section header has been seen.
 */
#include "platform/util/ini_text.h"

namespace tessel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Narrows [*begin, *end) of text to leave out blanks at both ends.
void Trim(std::string_view text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

}  // namespace

bool ParseIniText(std::string_view text, std::vector<IniLine>* lines,
                  std::string* problem) {
  lines->clear();
  // Checked before any line is stored, so a failure leaves the list empty.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    size_t line_number = 1;
    for (size_t i = 0; i < nul; ++i) line_number += text[i] == '\n' ? 1 : 0;
    *problem = "line " + std::to_string(line_number) + ": contains a NUL byte (not a text file)";
    return false;
  }

  // Offsets still count from the start of text, so after a byte-order mark the first line begins
  // at 3.
  size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  bool in_section = false;
  while (pos < text.size()) {
    IniLine line;
    line.begin = pos;
    const size_t newline = text.find('\n', pos);
    line.end = newline == std::string_view::npos ? text.size() : newline;
    pos = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    line.text_begin = line.begin;
    line.text_end = line.end;
    Trim(text, &line.text_begin, &line.text_end);
    const std::string_view content =
        text.substr(line.text_begin, line.text_end - line.text_begin);
    // A ']' matters only when the line opens with '[', so "a]=1" stays a setting. Both positions
    // are relative to content, hence text_begin is added below.
    const size_t close = content.empty() || content[0] != '[' ? std::string_view::npos : content.find(']');
    const size_t equals = content.find('=');

    if (content.empty()) {
      line.kind = IniLine::Kind::kBlank;
    } else if (content[0] == ';' || content[0] == '#') {
      line.kind = IniLine::Kind::kComment;
    } else if (close != std::string_view::npos) {
      line.kind = IniLine::Kind::kSection;
      line.name_begin = line.text_begin + 1;
      line.name_end = line.text_begin + close;
      Trim(text, &line.name_begin, &line.name_end);
      if (line.name_begin == line.name_end) {
        line.skipped = "section header without a name (the settings under it are not read)";
      }
      // Set for a nameless header too: settings under it become entries, not "before the first
      // [section]".
      in_section = true;
    } else {
      line.kind = IniLine::Kind::kBare;
      if (content[0] == '[') {
        line.skipped = "section header without closing ']'";
      } else if (!in_section) {
        line.skipped = equals == std::string_view::npos ? "text before the first [section]"
                                                        : "setting before the first [section]";
      } else if (equals == 0) {
        line.skipped = "setting without a name";
      } else if (equals == std::string_view::npos) {
        line.skipped = "not a setting (no '=')";
      } else {
        line.kind = IniLine::Kind::kEntry;
        line.name_begin = line.text_begin;
        line.name_end = line.text_begin + equals;
        Trim(text, &line.name_begin, &line.name_end);
        // For "a = b=c" equals is 2, giving the name "a" and the value "b=c". With nothing after
        // '=', both value offsets equal text_end.
        line.value_begin = line.text_begin + equals + 1;
        line.value_end = line.text_end;
        Trim(text, &line.value_begin, &line.value_end);
      }
    }
    lines->push_back(line);
  }
  return true;
}

}  // namespace tessel
