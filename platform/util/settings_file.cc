/*
 * Holds an INI settings file in memory as its whole text plus a table of parsed lines, whose
 * fields are offsets into that text. Reads are answered from these two alone, without touching the
 * disk. A change first reads the file again, edits a copy of the text at the offsets found,
 * replaces the file on disk and only then takes over the new text and its lines. Load comes before
 * any change, because it sets the path that changes write to. The text and the line table must be
 * replaced together, or the offsets would point at the wrong bytes.
 */
#include "platform/util/settings_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/util/paths.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// Far larger than any settings file; refuses to load something else by mistake.
constexpr size_t kMaxSettingsBytes = 16u << 20;

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasBlankEnds(std::string_view text) {
  return !text.empty() && (IsBlankChar(text.front()) || IsBlankChar(text.back()));
}

// Why section/key/value cannot be written as one line, or "" when they can.
std::string WriteProblem(std::string_view section, std::string_view key,
                         std::string_view value) {
  // A ']' inside the name would close the written header early, and blanks at its ends could be
  // lost when the line is parsed again, so the section would not be found under the name given.
  if (section.empty() || HasBlankEnds(section) || HasLineBreakOrNul(section) ||
      section.find(']') != std::string_view::npos) {
    return "unusable section name \"" + std::string(section) + "\"";
  }
  // The setting is written as key=value, so a '=' in the key would move the split, and a leading
  // '[', ';' or '#' would make the line look like a header or a comment.
  if (key.empty() || HasBlankEnds(key) || HasLineBreakOrNul(key) ||
      key.find('=') != std::string_view::npos || key[0] == '[' || key[0] == ';' ||
      key[0] == '#') {
    return "unusable key name \"" + std::string(key) + "\"";
  }
  if (HasLineBreakOrNul(value)) {
    return "the value of " + std::string(key) + " holds a line break or NUL";
  }
  return "";
}

// The value with one matching pair of enclosing quotes removed.
std::string_view Unquoted(std::string_view value) {
  // At least two characters are needed, so a lone quote stays as it is; so does a value whose
  // first and last quotes differ.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

bool SettingsFile::Load(const std::string& path, std::string* error) {
  // The path is kept and the old content dropped even when reading fails: the object is then
  // empty, but a later change still goes to this path.
  path_ = path;
  text_.clear();
  lines_.clear();
  std::string text;
  std::vector<IniLine> lines;
  if (!ReadFile(false, &text, &lines, error)) return false;
  text_ = std::move(text);
  lines_ = std::move(lines);
  return true;
}

// Leaves both outputs empty on every failure and sets *error, which must not be null. A missing
// file is an error for Load, but an empty file for Reread.
bool SettingsFile::ReadFile(bool missing_is_empty, std::string* text,
                            std::vector<IniLine>* lines, std::string* error) const {
  text->clear();
  lines->clear();
  struct stat info {};
  // Only a missing file is decided here; any other stat failure falls through to ReadWholeFile,
  // which reports the reason.
  if (::stat(path_.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (missing_is_empty) return true;
    *error = "settings file " + path_ + " not found";
    return false;
  }
  std::string read_error;
  if (!ReadWholeFile(path_, kMaxSettingsBytes, text, &read_error)) {
    *error = "settings file: " + read_error;
    text->clear();
    return false;
  }
  std::string problem;
  if (!ParseIniText(*text, lines, &problem)) {
    *error = "settings file " + path_ + ", " + problem;
    text->clear();
    lines->clear();
    return false;
  }
  return true;
}

std::vector<std::string> SettingsFile::SkippedLines() const {
  std::vector<std::string> skipped;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Line numbers count from 1 for the reader of the message, while the table counts from 0.
    if (lines_[i].skipped) skipped.push_back("line " + std::to_string(i + 1) + ": " + lines_[i].skipped);
  }
  return skipped;
}

std::string_view SettingsFile::Slice(size_t begin, size_t end) const {
  return std::string_view(text_).substr(begin, end - begin);
}

// Returns the index of the first header with this name, ignoring ASCII case, or -1. A later
// section of the same name is not reached, and a header with an empty name matches nothing.
long SettingsFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const IniLine& line = lines_[i];
    if (line.kind == IniLine::Kind::kSection && line.name_end > line.name_begin &&
        EqualsIgnoreCaseAscii(Slice(line.name_begin, line.name_end), section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// Searches from the header to the next header, so the first of duplicate keys wins and entries
// above the first header are not found.
long SettingsFile::FindEntry(std::string_view section, std::string_view key) const {
  const long header = FindSection(section);
  if (header < 0) return -1;
  for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
    const IniLine& line = lines_[i];
    if (line.kind == IniLine::Kind::kSection) break;
    if (line.kind == IniLine::Kind::kEntry &&
        EqualsIgnoreCaseAscii(Slice(line.name_begin, line.name_end), key)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def, size_t max_chars) const {
  const long entry = FindEntry(section, key);
  if (entry < 0) return std::string(CutToChars(def, max_chars));
  const IniLine& line = lines_[static_cast<size_t>(entry)];
  // Quotes come off before the cut, so they do not count towards max_chars. The default is cut as
  // well, but keeps its quotes.
  return std::string(CutToChars(Unquoted(Slice(line.value_begin, line.value_end)), max_chars));
}

long SettingsFile::ReadLong(std::string_view section, std::string_view key,
                            long def) const {
  const long entry = FindEntry(section, key);
  if (entry < 0) return def;
  const IniLine& line = lines_[static_cast<size_t>(entry)];
  const std::string_view value = Unquoted(Slice(line.value_begin, line.value_end));
  // A key that is there with an empty value, or just a pair of quotes, gives the default too,
  // although HasKey is true for it.
  return value.empty() ? def : ParseLeadingLong(value);
}

bool SettingsFile::HasKey(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) >= 0;
}

// Returns the characters the section would take in a buffer, one terminator per line included, or
// buffer_size - 2 when it does not fit. With a=1 and bb=22 the total is 4 + 6 = 10: a buffer of 11
// returns 10 and both entries, a buffer of 10 returns 8 and only a=1. Values keep their quotes.
int SettingsFile::ReadSection(
    std::string_view section, size_t buffer_size,
    std::vector<std::pair<std::string, std::string>>* lines) const {
  lines->clear();
  const long header = FindSection(section);
  // Sizes below 2 are refused here, as the subtractions below would wrap around.
  if (header < 0 || buffer_size < 2) return 0;
  // The buffer holds the lines and one final terminator.
  const size_t room = buffer_size - 1;
  size_t total = 0;
  bool fits = true;
  for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
    const IniLine& line = lines_[i];
    if (line.kind == IniLine::Kind::kSection) break;
    size_t length = 0;
    if (line.kind == IniLine::Kind::kEntry) {
      length = CharCount(Slice(line.name_begin, line.name_end)) + 1 +
               CharCount(Slice(line.value_begin, line.value_end));
    } else if (line.kind == IniLine::Kind::kBare) {
      length = CharCount(Slice(line.text_begin, line.text_end));
    } else {
      continue;  // blank lines and comments are not delivered
    }
    total += length + 1;
    if (total > room) {
      fits = false;
      break;
    }
    // A bare line takes up room in the count but is not put into *lines, which holds only key and
    // value pairs.
    if (line.kind == IniLine::Kind::kEntry) {
      lines->emplace_back(Slice(line.name_begin, line.name_end),
                          Slice(line.value_begin, line.value_end));
    }
  }
  if (!fits) return static_cast<int>(buffer_size - 2);
  return static_cast<int>(total);
}

bool SettingsFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value, std::string* error) {
  const std::string problem = WriteProblem(section, key, value);
  if (!problem.empty()) {
    *error = "settings file " + path_ + ": " + problem;
    return false;
  }
  // Offsets must come from the text being edited, so the lookups below follow this.
  if (!Reread(error)) return false;

  const std::string newline = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string setting = std::string(key) + "=" + std::string(value);
  std::string updated = text_;
  const long entry = FindEntry(section, key);
  const long header = FindSection(section);
  if (entry >= 0) {
    const IniLine& line = lines_[static_cast<size_t>(entry)];
    // Replaces just the value, with any quotes around it; the key's spelling and the rest of the
    // line stay.
    updated.replace(line.value_begin, line.value_end - line.value_begin, value);
  } else if (header >= 0) {
    // After the section's last setting (or bare line), so that comments and
    // blank lines in front of the next section stay with that section.
    size_t after = static_cast<size_t>(header);
    for (size_t i = after + 1; i < lines_.size(); ++i) {
      if (lines_[i].kind == IniLine::Kind::kSection) break;
      if (lines_[i].kind == IniLine::Kind::kEntry || lines_[i].kind == IniLine::Kind::kBare) {
        after = i;
      }
    }
    // The line break goes in front of the setting, so this also works when the line is the last
    // one and has no break of its own.
    updated.insert(lines_[after].end, newline + setting);
  } else {
    std::string tail;
    // Ends an unfinished last line, then adds an empty line before the new header: "[A]\nx=1" with
    // y=2 for section B becomes "[A]\nx=1\n\n[B]\ny=2\n".
    if (!updated.empty() && updated.back() != '\n') tail += newline;
    if (!lines_.empty() && lines_.back().kind != IniLine::Kind::kBlank) tail += newline;
    tail += "[" + std::string(section) + "]" + newline + setting + newline;
    updated += tail;
  }

  return Replace(std::move(updated), error);
}

bool SettingsFile::RemoveEntry(std::string_view section, std::string_view key, std::string* error) {
  if (!Reread(error)) return false;
  const long entry = FindEntry(section, key);
  // A key that is not there counts as removed, and the file is not written.
  if (entry < 0) return true;
  const size_t index = static_cast<size_t>(entry);
  const size_t begin = lines_[index].begin;
  // Erasing up to the start of the next line takes the line break along, so no empty line remains.
  const size_t end = index + 1 < lines_.size() ? lines_[index + 1].begin : text_.size();
  std::string updated = text_;
  updated.erase(begin, end - begin);
  return Replace(std::move(updated), error);
}

bool SettingsFile::Reread(std::string* error) {
  if (path_.empty()) {
    *error = "settings file: no path given";
    return false;
  }
  // A change starts from the file as it is now on disk.
  std::string text;
  std::vector<IniLine> lines;
  // A missing file counts as empty, so the first setting written creates it. On failure the
  // content held so far stays.
  if (!ReadFile(true, &text, &lines, error)) return false;
  text_ = std::move(text);
  lines_ = std::move(lines);
  return true;
}

bool SettingsFile::Replace(std::string updated, std::string* error) {
  std::string write_error;
  // The disk comes first: when the write fails, the object still holds the text read before the
  // change.
  if (!WriteFileAtomically(path_, updated, &write_error)) {
    *error = "settings file: " + write_error;
    return false;
  }
  std::string parse_problem;
  std::vector<IniLine> updated_lines;
  if (!ParseIniText(updated, &updated_lines, &parse_problem)) {
    // Cannot happen: a checked change adds no NUL; keep the object consistent.
    *error = "settings file " + path_ + ", " + parse_problem;
    return false;
  }
  // The offsets stay valid after the move because they are positions in the text, not pointers
  // into it.
  text_ = std::move(updated);
  lines_ = std::move(updated_lines);
  return true;
}

}  // namespace tessel
