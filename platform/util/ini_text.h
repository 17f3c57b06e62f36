// The line structure of a settings (INI) file, as the Windows private-profile
// functions see it. SettingsFile reads and edits files through it.
//
// Each line, with blanks and tabs at both ends and a final carriage return
// removed, is one of:
//   blank         nothing left;
//   comment       starts with ';' or '#';
//   section       "[name]" (the name trimmed; text after ']' is ignored). A
//                 header without a name ("[]") starts a section that no
//                 lookup finds, so the settings under it are not read;
//   entry         "key=value": split at the first '=', key and value trimmed;
//   bare          any other line: not a setting, ignored by lookups. Inside a
//                 section it is part of the section's lines. These are the
//                 lines the practice system skips without a word: text or a
//                 setting before the first section header, a '[' line without
//                 ']', a line "=value" without a key, text without '='.
// A UTF-8 byte-order mark at the start of the file is skipped.
//
// Only a NUL byte makes a file unusable: it is not a text file.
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
  // Section: the name (empty for "[]"). Entry: the key.
  size_t name_begin = 0;
  size_t name_end = 0;
  // Entry: the value (empty range right after '=' blanks when empty).
  size_t value_begin = 0;
  size_t value_end = 0;
  // A bare line or a nameless section header: why no setting is read from
  // it, e.g. "setting without a name". Null for every other line.
  const char* skipped = nullptr;
};

// Splits text into its lines, one IniLine per line of the file (the first
// line is lines[0]). True on success; false when text holds a NUL byte, with
// *problem set to "line N: <what is wrong>" (N counted from 1).
[[nodiscard]] bool ParseIniText(std::string_view text, std::vector<IniLine>* lines,
                                std::string* problem);

}  // namespace tessel
