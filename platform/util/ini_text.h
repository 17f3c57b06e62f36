// The line structure of a settings (INI) file, as the Windows private-profile
// functions see it. SettingsFile reads and edits files through it.
//
// Each line, with blanks and tabs at both ends and a final carriage return
// removed, is one of:
//   blank         nothing left;
//   comment       starts with ';' or '#';
//   section       "[name]" (the name trimmed; text after ']' is ignored);
//   entry         "key=value": split at the first '=', key and value trimmed;
//   bare          any other text inside a section: not a setting, ignored by
//                 lookups but part of the section's lines.
// A UTF-8 byte-order mark at the start of the file is skipped.
//
// A file is malformed, and not parsed, when it holds a NUL byte (not a text
// file), a '[' line without ']', a section header without a name, an entry
// without a key ("=value"), or an entry or bare text before the first
// section header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct IniLine {
  enum class Kind { kBlank, kComment, kSection, kEntry, kBare };
  Kind kind = Kind::kBlank;
  // Byte offsets into the file text. [begin, end) is the line without its
  // line break; [text_begin, text_end) is what is left after trimming.
  size_t begin = 0;
  size_t end = 0;
  size_t text_begin = 0;
  size_t text_end = 0;
  // Section: the name. Entry: the key.
  size_t name_begin = 0;
  size_t name_end = 0;
  // Entry: the value (empty range right after '=' blanks when empty).
  size_t value_begin = 0;
  size_t value_end = 0;
};

// Splits text into its lines. True on success; false when text is malformed,
// with *problem set to "line N: <what is wrong>" (N counted from 1).
[[nodiscard]] bool ParseIniText(std::string_view text, std::vector<IniLine>* lines,
                                std::string* problem);

}  // namespace tessel
