#include "platform/util/ini_text.h"

namespace tessel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Narrows [*begin, *end) of text to leave out blanks at both ends.
void Trim(std::string_view text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

bool Malformed(size_t line_number, const std::string& what, std::string* problem) {
  *problem = "line " + std::to_string(line_number) + ": " + what;
  return false;
}

}  // namespace

bool ParseIniText(std::string_view text, std::vector<IniLine>* lines,
                  std::string* problem) {
  lines->clear();
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    size_t line_number = 1;
    for (size_t i = 0; i < nul; ++i) line_number += text[i] == '\n' ? 1 : 0;
    return Malformed(line_number, "contains a NUL byte (not a text file)", problem);
  }

  size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  bool in_section = false;
  for (size_t line_number = 1; pos < text.size(); ++line_number) {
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

    if (content.empty()) {
      line.kind = IniLine::Kind::kBlank;
    } else if (content[0] == ';' || content[0] == '#') {
      line.kind = IniLine::Kind::kComment;
    } else if (content[0] == '[') {
      const size_t close = content.find(']');
      if (close == std::string_view::npos) {
        return Malformed(line_number, "section header without closing ']'", problem);
      }
      line.kind = IniLine::Kind::kSection;
      line.name_begin = line.text_begin + 1;
      line.name_end = line.text_begin + close;
      Trim(text, &line.name_begin, &line.name_end);
      if (line.name_begin == line.name_end) {
        return Malformed(line_number, "section header without a name", problem);
      }
      in_section = true;
    } else {
      const size_t equals = content.find('=');
      if (!in_section) {
        return Malformed(line_number,
                         equals == std::string_view::npos
                             ? "text before the first [section]"
                             : "setting before the first [section]",
                         problem);
      }
      if (equals == std::string_view::npos) {
        line.kind = IniLine::Kind::kBare;
      } else {
        if (equals == 0) return Malformed(line_number, "setting without a name", problem);
        line.kind = IniLine::Kind::kEntry;
        line.name_begin = line.text_begin;
        line.name_end = line.text_begin + equals;
        Trim(text, &line.name_begin, &line.name_end);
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
