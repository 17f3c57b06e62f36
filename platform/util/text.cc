/*
 * Turns byte strings into UTF-8 characters and back, and builds the counting, cutting, escaping
 * and Windows-1252 conversions on that. DecodeUtf8At does the decoding: it reports a code point
 * and a byte length, and the loops over UTF-8 text advance by that length. A malformed byte is no
 * error but a one-byte character with a code of its own, so a walk goes forward on any input. The
 * case, trimming and number helpers compare single bytes against ASCII and need no decoding. No
 * function here keeps state between calls.
 */
#include "platform/util/text.h"

#include <climits>
#include <cstdio>

namespace tessel {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Code points of the Windows-1252 bytes 0x80 to 0x9F; 0 marks the five bytes
// Windows leaves unassigned.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Added to a byte of 0x80 or more this gives 0xDC80 to 0xDCFF. Those values lie in the surrogate
// range, which the decoder refuses, so they cannot collide with a decoded character.
constexpr char32_t kInvalidByteBase = 0xDC00;


// The Windows-1252 byte of a code point, or -1 when it has none.
int Windows1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    // The table index is the offset from 0x80: U+20AC at index 0 gives 0x80, U+0178 at index 31
    // gives 0x9F.
    if (kHighControls[i] == cp && cp != 0) return 0x80 + i;
  }
  // The unassigned bytes come back from FromWindows1252 as C1 controls.
  if (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D) {
    return static_cast<int>(cp);
  }
  return -1;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

char32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length) {
  if (pos >= text.size()) {
    *length = 0;
    return 0;
  }
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  *length = 1;
  if (lead < 0x80) return lead;

  size_t need = 0;
  char32_t cp = 0;
  // Smallest allowed second byte, to refuse overlong forms, surrogates and
  // values above U+10FFFF without decoding them first.
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they end in the last branch together with
  // stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    // After 0xE0 a second byte below 0xA0 would encode less than U+0800; after 0xED one above 0x9F
    // would give a surrogate.
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    // Likewise 0xF0 needs a result of at least U+10000, and 0xF4 must stay within U+10FFFF.
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return kInvalidByteBase + lead;
  }
  if (pos + need >= text.size()) {  // truncated at the end of the text
    return kInvalidByteBase + lead;
  }
  for (size_t i = 1; i <= need; ++i) {
    const unsigned char next = byte(pos + i);
    const bool in_range = i == 1 ? (next >= second_min && next <= second_max)
                                 : IsContinuation(next);
    // *length is still 1 here, so the caller goes on at the very next byte, which may itself start
    // a valid character.
    if (!in_range) return kInvalidByteBase + lead;
    // Six bits are added per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  *length = need + 1;
  return cp;
}

size_t Utf8CharLength(std::string_view text, size_t pos) {
  size_t length = 0;
  DecodeUtf8At(text, pos, &length);
  return length;
}

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += Utf8CharLength(text, pos)) {
    ++count;
  }
  return count;
}

std::string_view CutToChars(std::string_view text, size_t n) {
  if (text.size() <= n) return text;  // no character is shorter than a byte
  size_t pos = 0;
  for (size_t chars = 0; chars < n && pos < text.size(); ++chars) {
    pos += Utf8CharLength(text, pos);
  }
  return text.substr(0, pos);
}

std::string PadOrCut(std::string_view text, size_t width) {
  const std::string_view cut = CutToChars(text, width);
  std::string result(cut);
  // The cut text has at most width characters, so the unsigned subtraction cannot wrap.
  result.append(width - CharCount(cut), ' ');
  return result;
}

std::string UpperAsciiAZ(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreCaseAscii(text.substr(0, prefix.size()), prefix);
}

std::string ToWindows1252(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  size_t length = 0;
  for (size_t pos = 0; pos < utf8.size(); pos += length) {
    const char32_t cp = DecodeUtf8At(utf8, pos, &length);
    // A valid character of one byte is below 0x80, so length 1 with a high byte can only be an
    // invalid byte.
    if (length == 1 && static_cast<unsigned char>(utf8[pos]) >= 0x80) {
      result.push_back(utf8[pos]);  // an invalid byte stays as it was
      continue;
    }
    const int byte = Windows1252Byte(cp);
    result.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return result;
}

std::string FromWindows1252(std::string_view cp1252) {
  std::string result;
  result.reserve(cp1252.size() + cp1252.size() / 4);
  for (const char c : cp1252) {
    const auto byte = static_cast<unsigned char>(c);
    char32_t cp = byte;
    if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0) {
      cp = kHighControls[byte - 0x80];
    }
    AppendUtf8(cp, &result);
  }
  return result;
}

long ParseLeadingLong(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() &&
         (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Accumulate as a negative number so that LONG_MIN fits.
  long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const long digit = text[pos] - '0';
    // Division truncates towards zero, which makes this limit exact. With a 32-bit long and value
    // -214748364, digit 8 has the limit -214748364 and gives LONG_MIN, while digit 9 has
    // -214748363 and is clamped.
    if (value < (LONG_MIN + digit) / 10) {
      return negative ? LONG_MIN : LONG_MAX;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // LONG_MIN has no positive counterpart, so negating it would overflow.
  return value == LONG_MIN ? LONG_MAX : -value;
}

void AppendUtf8(char32_t cp, std::string* out) {
  // cp is not checked: a surrogate value, such as the decoder's code for an invalid byte, would be
  // written as three bytes and not as the original one.
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EscapeControlChars(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(text, pos, &length);
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    } else {
      // Copies the source bytes instead of encoding cp again, which keeps an invalid byte as the
      // single byte it was.
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

uint64_t Fnv1a(std::string_view data, uint64_t hash) {
  // The bytes are taken as unsigned, because a negative char would be sign-extended and change the
  // upper bits of the hash.
  for (const unsigned char c : data) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string Hex64(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tessel
