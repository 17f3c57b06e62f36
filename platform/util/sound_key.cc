#include "platform/util/sound_key.h"

#include <array>

#include "platform/util/text.h"

namespace tessel {

namespace {

// Code points 1 to kLastCoded have a class digit in the table; every other
// character gives nothing.
constexpr char32_t kLastCoded = 0x17F;

char ClassOfAscii(char upper) {
  switch (upper) {
    case 'B': case 'F': case 'P': case 'V':
      return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
      return '2';
    case 'D': case 'T':
      return '3';
    case 'L':
      return '4';
    case 'M': case 'N':
      return '5';
    case 'R':
      return '6';
    default:
      return '0';
  }
}

// The letter an accented letter of Latin-1 Supplement or Latin Extended-A
// (U+00C0 to U+017F) sounds as, upper case; '0' for a vowel or a sign.
char BaseLetter(char32_t cp) {
  struct Range {
    char32_t first, last;
    char letter;
  };
  static constexpr Range kRanges[] = {
      {0xC7, 0xC7, 'C'},   {0xD0, 0xD0, 'D'},   {0xD1, 0xD1, 'N'},   {0xDE, 0xDE, 'T'},   {0xDF, 0xDF, 'S'},
      {0xE7, 0xE7, 'C'},   {0xF0, 0xF0, 'D'},   {0xF1, 0xF1, 'N'},   {0xFE, 0xFE, 'T'},   {0x106, 0x10D, 'C'},
      {0x10E, 0x111, 'D'}, {0x11C, 0x123, 'G'}, {0x132, 0x135, 'J'}, {0x136, 0x138, 'K'}, {0x139, 0x142, 'L'},
      {0x143, 0x14B, 'N'}, {0x154, 0x159, 'R'}, {0x15A, 0x161, 'S'}, {0x162, 0x167, 'T'}, {0x179, 0x17E, 'Z'},
      {0x17F, 0x17F, 'S'},
  };
  for (const Range& range : kRanges) {
    if (cp >= range.first && cp <= range.last) return range.letter;
  }
  return '0';
}

// The class digit of every coded character, code point n at index n - 1.
const std::string& ClassTable() {
  static const std::string table = [] {
    std::string digits;
    for (char32_t cp = 1; cp <= kLastCoded; ++cp) {
      char letter = '0';
      if (cp < 0x80) {
        const char c = static_cast<char>(cp);
        letter = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      } else if (cp >= 0xC0) {
        letter = BaseLetter(cp);
      }
      digits += ClassOfAscii(letter);
    }
    return digits;
  }();
  return table;
}

// The replacements after the class digits, in order: runs of a class count
// once (two passes), then the zeros go.
struct Replacement {
  std::string_view from, to;
};
constexpr std::array<Replacement, 13> kReplacements = {{
    {"11", "1"}, {"22", "2"}, {"33", "3"}, {"44", "4"}, {"55", "5"}, {"66", "6"},
    {"11", "1"}, {"22", "2"}, {"33", "3"}, {"44", "4"}, {"55", "5"}, {"66", "6"},
    {"0", ""},
}};

// Every occurrence of `from` in `text` replaced by `to`, left to right and
// not overlapping, as SQL's REPLACE does.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out.append(to);
    at = found + from.size();
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

std::string SoundKey(std::string_view name) {
  const std::string& table = ClassTable();
  std::string digits;
  size_t pos = 0;
  for (size_t n = 0; n < kSoundKeyChars && pos < name.size(); ++n) {
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(name, pos, &length);
    pos += length;
    if (cp >= 1 && cp <= kLastCoded) digits += table[cp - 1];
  }
  for (const Replacement& step : kReplacements) digits = ReplaceAll(digits, step.from, step.to);
  return digits;
}

std::string SoundKeySql(std::string_view column, bool postgres) {
  const std::string table = "'" + ClassTable() + "'";
  const char* codeOf = postgres ? "ASCII" : "UNICODE";
  std::string sql;
  for (size_t n = 1; n <= kSoundKeyChars; ++n) {
    if (!sql.empty()) sql += " || ";
    sql += "COALESCE(SUBSTR(" + table + ", " + codeOf + "(SUBSTR(" + std::string(column) + ", " + std::to_string(n) +
           ", 1)), 1), '')";
  }
  for (const Replacement& step : kReplacements) {
    sql = "REPLACE(" + sql + ", '" + std::string(step.from) + "', '" + std::string(step.to) + "')";
  }
  return sql;
}

std::string ExpandSoundKeys(std::string_view text, bool postgres) {
  constexpr std::string_view kName = "SOUNDKEY(";
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t found = text.find(kName, at);
    const size_t close = found == std::string_view::npos ? found : text.find(')', found);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    const size_t start = found + kName.size();
    out += SoundKeySql(text.substr(start, close - start), postgres);
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace tessel
