// A settings (INI) file read and written with the rules of the Windows
// private-profile functions:
//   - section and key names ignore the case of ASCII letters;
//   - values are trimmed of blanks, and for ReadString/ReadLong a value
//     enclosed in a matching pair of double or single quotes loses them;
//   - a key present with an empty value reads as "", the default applies only
//     when the key is absent;
//   - when a section or key appears twice, the first one counts.
// The line rules are in ini_text.h: a line the practice system skips is
// skipped here too, never an error; only a file that is not text (a NUL byte)
// or cannot be read is refused.
//
// The whole file is held in memory after Load, so reads cost no disk access;
// an object is cheap to create for one read. Writes change only the line they
// concern and keep every other byte of the file as it was.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/util/ini_text.h"

namespace tessel {

class SettingsFile {
 public:
  static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

  // Reads the file at path. True on success. False when the file is missing,
  // cannot be read or holds a NUL byte, with *error naming the file and the
  // problem; the object is then empty (every read gives its default) but
  // keeps path, so WriteString can still create a missing file.
  [[nodiscard]] bool Load(const std::string& path, std::string* error);

  // The lines of the loaded file that give no setting although they are
  // neither blank nor a comment, in file order, each as "line N: <why>"
  // (e.g. "line 3: setting without a name"). Empty for a clean file.
  std::vector<std::string> SkippedLines() const;

  // The path given to Load.
  const std::string& path() const { return path_; }

  // The value of key in section, cut to max_chars characters (UTF-8, never
  // inside a sequence); def, cut the same way, when the key is absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def, size_t max_chars = kNoLimit) const;

  // The value as GetPrivateProfileInt reads it: an optional sign and the
  // digits up to the first other character ("12abc" gives 12); 0 when it does
  // not start with a number. def when the key is absent or its value empty.
  long ReadLong(std::string_view section, std::string_view key, long def) const;

  // True when section holds key (with any value, also an empty one).
  bool HasKey(std::string_view section, std::string_view key) const;

  // The lines of section as GetPrivateProfileSectionA delivers them into a
  // buffer of buffer_size characters: every entry as "key=value" and every
  // bare line, each followed by a terminator, and one more terminator at the
  // end. Returns the number of characters delivered without the final
  // terminator (UTF-8 characters): 0 for a missing or empty section, and
  // buffer_size - 2 when the lines do not fit (total + 1 > buffer_size).
  // *lines receives the entries that fit, in file order, key and value
  // trimmed as the line rules say but not unquoted; bare lines count towards
  // the size but are not returned. Callers treat a result of 0 or more than
  // buffer_size - 3 as "no usable section".
  int ReadSection(std::string_view section, size_t buffer_size,
                  std::vector<std::pair<std::string, std::string>>* lines) const;

  // Sets key in section to value and saves the file at path(). The first
  // such key gets the new value in place; a new key goes after the last line
  // of the first such section, a new section at the end of the file. Every
  // other line stays as it was. The file is re-read first, so changes made
  // since Load are kept; a missing file is created. False, with the file
  // untouched and *error set, when the file is unreadable or not text, it
  // cannot be written, or a name or value would break the line structure
  // (a line break or NUL anywhere, ']' in the section, '=' in the key, or a
  // name that is empty, has blanks at its ends or could start another kind
  // of line). A value with blanks at its ends reads back trimmed.
  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key,
                                 std::string_view value, std::string* error);

  // Takes the first entry `key` of the first section `section` out of the
  // file, its line end with it; every other line stays as it was. True also
  // when there is no such entry. False, with the file untouched and *error
  // set, when the file cannot be read or written.
  [[nodiscard]] bool RemoveEntry(std::string_view section, std::string_view key, std::string* error);

 private:
  // Reads the file again before a change (a missing one is empty).
  bool Reread(std::string* error);
  // Makes `updated` the file's whole text (atomically) and this object's.
  bool Replace(std::string updated, std::string* error);
  // Index into lines_ of the first section header named section, or -1. A
  // header without a name is never found.
  long FindSection(std::string_view section) const;
  // Index into lines_ of the first entry key of that section, or -1.
  long FindEntry(std::string_view section, std::string_view key) const;
  std::string_view Slice(size_t begin, size_t end) const;
  // Reads the file at path_ into *text and *lines; a missing file gives an
  // empty text when missing_is_empty.
  bool ReadFile(bool missing_is_empty, std::string* text, std::vector<IniLine>* lines,
                std::string* error) const;

  std::string path_;
  std::string text_;
  std::vector<IniLine> lines_;
};

}  // namespace tessel
