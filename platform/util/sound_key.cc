#include "platform/util/sound_key.h"

#include <array>

#include "platform/util/latin_letters.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// Code points 1 to kLastCoded have a class digit in the table; every other
// character gives nothing.
constexpr char32_t kLastCoded = 0x17F;

// The class digit of an upper-case ASCII letter.
char ClassOfLetter(char upper) {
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

// The plain letter of every coded character ('0' for one that is no letter),
// code point n at index n - 1.
const std::string& LetterTable() {
  static const std::string table = [] {
    std::string letters;
    for (char32_t cp = 1; cp <= kLastCoded; ++cp) {
      const std::string_view plain = LatinLetters(cp);
      letters += plain.empty() ? '0' : plain.front();
    }
    return letters;
  }();
  return table;
}

// The class digit of every coded character, code point n at index n - 1.
const std::string& ClassTable() {
  static const std::string table = [] {
    std::string digits;
    for (char32_t cp = 1; cp <= kLastCoded; ++cp) {
      const std::string_view letters = LatinLetters(cp);
      digits += letters.empty() ? '0' : ClassOfLetter(letters.front());
    }
    return digits;
  }();
  return table;
}

// The coded characters that are no letter (blanks, digits, signs), as
// UTF-8: those a name begins with are passed over, so that " Smith" and
// "1Smith" have the key of "Smith".
const std::string& NonLetters() {
  static const std::string text = [] {
    std::string characters;
    for (char32_t cp = 1; cp <= kLastCoded; ++cp) {
      if (LetterTable()[cp - 1] == '0') AppendUtf8(cp, &characters);
    }
    return characters;
  }();
  return text;
}

// The same as an SQL string literal.
std::string NonLettersLiteral() {
  std::string literal = "'";
  for (const char c : NonLetters()) {
    literal += c;
    if (c == '\'') literal += c;
  }
  return literal + "'";
}

// The replacements of the class digits that make runs of a class count
// once (two passes), in order.
struct Replacement {
  std::string_view from, to;
};
constexpr std::array<Replacement, 12> kCollapse = {{
    {"11", "1"}, {"22", "2"}, {"33", "3"}, {"44", "4"}, {"55", "5"}, {"66", "6"},
    {"11", "1"}, {"22", "2"}, {"33", "3"}, {"44", "4"}, {"55", "5"}, {"66", "6"},
}};

// Every occurrence of `from` in `text` replaced by `to`, left to right and
// not overlapping, as SQL's REPLACE does; in place, `to` being no longer
// than `from`.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  size_t out = 0;
  for (size_t in = 0; in < text.size();) {
    if (text.compare(in, from.size(), from) == 0) {
      for (const char c : to) text[out++] = c;
      in += from.size();
    } else {
      text[out++] = text[in++];
    }
  }
  text.resize(out);
}

}  // namespace

std::string SoundKey(std::string_view name) {
  const std::string& classes = ClassTable();
  std::string first;
  std::string digits;
  size_t pos = 0;
  while (pos < name.size()) {
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(name, pos, &length);
    if (cp < 1 || cp > kLastCoded || LetterTable()[cp - 1] != '0') break;
    pos += length;
  }
  for (size_t n = 0; n < kSoundKeyChars && pos < name.size(); ++n) {
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(name, pos, &length);
    pos += length;
    const bool coded = cp >= 1 && cp <= kLastCoded;
    if (n == 0 && coded) first = LetterTable()[cp - 1];
    if (coded) digits += classes[cp - 1];
  }
  for (const Replacement& step : kCollapse) ReplaceAll(digits, step.from, step.to);
  std::string key = first + (digits.empty() ? "" : digits.substr(1));
  ReplaceAll(key, "0", "");
  return key;
}

std::string SoundKeySql(std::string_view column, bool postgres) {
  const std::string col = "LTRIM(" + std::string(column) + ", " + NonLettersLiteral() + ")";
  const char* codeOf = postgres ? "ASCII" : "UNICODE";
  const auto lookup = [&](const std::string& table, size_t n) {
    return "COALESCE(SUBSTR('" + table + "', " + codeOf + "(SUBSTR(" + col + ", " + std::to_string(n) +
           ", 1)), 1), '')";
  };
  std::string digits;
  for (size_t n = 1; n <= kSoundKeyChars; ++n) {
    if (!digits.empty()) digits += " || ";
    digits += lookup(ClassTable(), n);
  }
  for (const Replacement& step : kCollapse) {
    digits = "REPLACE(" + digits + ", '" + std::string(step.from) + "', '" + std::string(step.to) + "')";
  }
  return "REPLACE(" + lookup(LetterTable(), 1) + " || SUBSTR(" + digits + ", 2), '0', '')";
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
