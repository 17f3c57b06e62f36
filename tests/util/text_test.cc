/*
 * Checks the text helpers that the rest of the program uses on UTF-8: counting, cutting and
 * padding by character, ASCII case rules, Windows-1252 conversion, integer parsing and escaping.
 * Tables of input and expected result drive most tests. Their common rule is that a byte which is
 * not valid UTF-8 counts as one character and is never dropped.
 */
#include "platform/util/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tessel {
namespace {

const std::string kCedilla = "\xC3\x87";   // Ç
const std::string kEnye = "\xC3\x91";      // Ñ
const std::string kEAcute = "\xC3\xA9";    // é
const std::string kEuro = "\xE2\x82\xAC";  // €
const std::string kSmiley = "\xF0\x9F\x98\x80";

TEST(TextTest, CountsCharactersAndInvalidBytes) {
  struct Case {
    std::string text;
    size_t chars;
  };
  // A broken sequence counts byte by byte, not as one unit. In the last row the literal is split
  // because "b" is a hex digit and would otherwise join the escape before it.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {kCedilla + kEAcute, 2},
      {kEuro + kSmiley, 2},
      {"\xC3", 1},                  // truncated at the end
      {"\xC3(", 2},                 // lead without continuation
      {"\x80\xBF", 2},              // stray continuation bytes
      {"\xC0\xAF", 2},              // overlong '/'
      {"\xE0\x80\xAF", 3},          // overlong '/'
      {"\xED\xA0\x80", 3},          // a surrogate
      {"\xF4\x90\x80\x80", 4},      // above U+10FFFF
      {"\xE2\x82", 2},              // € without its last byte
      {"a\xE2\x82" "b", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(CharCount(c.text), c.chars) << c.text;
}

TEST(TextTest, CutAndPadNeverSplitASequence) {
  // Six characters of 2, 1, 3, 4, 1 and 1 bytes; the fifth is a lead byte without its
  // continuation, so a cut must treat it as a character of its own.
  const std::string text = kCedilla + "a" + kEuro + kSmiley + "\xC3" + "z";
  struct Case {
    size_t n;
    std::string cut;
  };
  const Case cases[] = {
      {0, ""},
      {1, kCedilla},
      {2, kCedilla + "a"},
      {3, kCedilla + "a" + kEuro},
      {4, kCedilla + "a" + kEuro + kSmiley},
      {5, kCedilla + "a" + kEuro + kSmiley + "\xC3"},
      {6, text},
      {99, text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToChars(text, c.n), c.cut) << c.n;
    const std::string padded = PadOrCut(text, c.n);
    EXPECT_EQ(CharCount(padded), c.n);
    EXPECT_EQ(padded.substr(0, c.cut.size()), c.cut);
  }
  // Three characters in 5 bytes still get two blanks; padding by byte length would add none.
  EXPECT_EQ(PadOrCut(kEAcute + "t" + kEAcute, 5), kEAcute + "t" + kEAcute + "  ");
  EXPECT_EQ(PadOrCut("", 2), "  ");
}

TEST(TextTest, AsciiCaseRules) {
  EXPECT_EQ(UpperAsciiAZ("abz AZ 09 " + kEAcute + kEnye), "ABZ AZ 09 " + kEAcute + kEnye);
  EXPECT_TRUE(EqualsIgnoreCaseAscii("Main", "mAIN"));
  EXPECT_TRUE(EqualsIgnoreCaseAscii("", ""));
  EXPECT_FALSE(EqualsIgnoreCaseAscii("Main", "Mai"));
  EXPECT_FALSE(EqualsIgnoreCaseAscii(kEAcute, "\xC3\x89"));  // é and É differ
  // These two differ by the same single bit as a capital and its small letter, so comparing with
  // that bit masked out would wrongly match them.
  EXPECT_FALSE(EqualsIgnoreCaseAscii("[", "{"));             // not letters
  EXPECT_TRUE(StartsWithIgnoreCase("PostgreSQL", "postgres"));
  EXPECT_TRUE(StartsWithIgnoreCase("x", ""));
  EXPECT_FALSE(StartsWithIgnoreCase("Po", "post"));
}

TEST(TextTest, ConvertsToWindows1252) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  };
  // U+0085 becomes a question mark because byte 0x85 already stands for the ellipsis, while U+0081
  // maps to a byte that has no character assigned.
  const Case cases[] = {
      {"Fran" + kCedilla + "ois", "Fran\xC7ois"},
      {kEnye + "and" + "\xC3\xBA", "\xD1" "and\xFA"},
      {"caf" + kEAcute, "caf\xE9"},
      {kEuro + "\xC5\x92", "\x80\x8C"},               // € and Œ from the 0x80 row
      {"\xE4\xB8\xAD" + kSmiley + "x", "??x"},        // no Windows-1252 byte
      {"\xC2\x81", "\x81"},                           // unassigned byte as control
      {"\xC2\x85", "?"},                              // other C1 controls have none
      {"caf\xE9", "caf\xE9"},                         // already single-byte
  };
  for (const Case& c : cases) EXPECT_EQ(ToWindows1252(c.utf8), c.cp1252) << c.utf8;

  EXPECT_EQ(FromWindows1252("\xC7\xD1\xE9\x80\x9F"), kCedilla + kEnye + kEAcute + kEuro + "\xC5\xB8");
  std::string every_byte;
  // All 256 byte values must survive the trip to UTF-8 and back, each as exactly one character.
  // This depends on the unassigned bytes being mapped to control characters.
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string utf8 = FromWindows1252(every_byte);
  EXPECT_EQ(CharCount(utf8), 256u);
  EXPECT_EQ(ToWindows1252(utf8), every_byte);
}

TEST(TextTest, ParsesLeadingIntegersLikeAtol) {
  struct Case {
    const char* text;
    long value;
  };
  // Values beyond the range of long stop at LONG_MAX or LONG_MIN, which atol itself does not
  // promise. A sign without digits gives 0.
  const Case cases[] = {
      {"12abc", 12},
      {"  -7x", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"1 2", 1},
      {"20261218", 20261218},
      {"9223372036854775807", LONG_MAX},
      {"9223372036854775808", LONG_MAX},
      {"-9223372036854775808", LONG_MIN},
      {"-99999999999999999999", LONG_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLeadingLong(c.text), c.value) << c.text;
}

TEST(TextTest, ControlCharactersAreEscapedSoATextStaysOnOneLine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Backslashes are doubled so that a typed backslash and n stay distinct from an escaped line
  // break. The second row would otherwise show up as two log lines.
  const Case cases[] = {
      {"SMITH", "SMITH"},
      {"SMITH\n[12:00:00.000]  END   Merge", "SMITH\\n[12:00:00.000]  END   Merge"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"next\xC2\x85line", "next\\u0085line"},          // NEL
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},  // line and paragraph separators
      {kCedilla + kEuro + kSmiley, kCedilla + kEuro + kSmiley},
      {"\xC2\xFF", "\xC2\xFF"},                            // invalid bytes stay as they are
      {"a\\nb", "a\\\\nb"},                               // typed backslash-n is not a line break
      {"C:\\x0A", "C:\\\\x0A"},
  };
  // The failure message prints the escaped form, since the raw text would put its control
  // characters into the test output.
  for (const Case& c : cases) EXPECT_EQ(EscapeControlChars(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace tessel
