// Text helpers for UTF-8 strings held in std::string.
//
// A "character" here is one UTF-8 encoded code point. A byte that does not
// start a valid sequence (a stray continuation byte, a truncated or overlong
// sequence, a surrogate, anything above U+10FFFF) counts as one character of
// its own, so every function works on any byte string and never cuts inside a
// valid sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

// 64-bit FNV-1a of `data`, going on from `hash` (a hash of the bytes before).
inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
uint64_t Fnv1a(std::string_view data, uint64_t hash = kFnvOffset);
// A 64-bit value as 16 hex digits.
std::string Hex64(uint64_t value);

// Number of bytes of the character that starts at text[pos]: 1 to 4 for a
// valid sequence, 1 for an invalid byte, 0 when pos is at or past the end.
size_t Utf8CharLength(std::string_view text, size_t pos);

// Decodes the character at text[pos] and stores its byte length in *length
// (0 at the end). Returns the code point; an invalid byte b gives 0xDC00 + b,
// a value no valid sequence decodes to, so two texts compare equal character
// by character exactly when their bytes are equal.
char32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length);

// Appends the UTF-8 bytes of code point cp to *out.
void AppendUtf8(char32_t cp, std::string* out);

// Number of characters in text.
size_t CharCount(std::string_view text);

// The first n characters of text (all of it when it is shorter).
std::string_view CutToChars(std::string_view text, size_t n);

// text cut to width characters and padded on the right with blanks to exactly
// width characters: printf's "%-N.Ns" counted in characters.
std::string PadOrCut(std::string_view text, size_t width);

// A copy with the letters a-z made upper case; every other byte (UTF-8
// sequences included) is left as it is.
std::string UpperAsciiAZ(std::string_view text);

// `text` without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// True when a and b are equal with ASCII letters compared ignoring case; every
// other byte must be equal exactly.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

// True when text begins with prefix, compared as EqualsIgnoreCaseAscii does.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// UTF-8 to single-byte Windows-1252. Characters without a Windows-1252 byte
// become '?'; each invalid byte is copied unchanged (it may already be a
// Windows-1252 byte).
std::string ToWindows1252(std::string_view utf8);

// Single-byte Windows-1252 to UTF-8. The five unassigned bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same value, so a
// round trip through ToWindows1252 gives the bytes back.
std::string FromWindows1252(std::string_view cp1252);

// text with every control character written as a visible escape, so that it
// stays on one line of a log or a file: "\n", "\r" and "\t" for those three,
// "\xHH" for the other bytes below 0x20 and DEL, "\uHHHH" for the C1 controls
// (U+0080 to U+009F) and the Unicode line and paragraph separators; a
// backslash itself is doubled, so an escape never reads like the characters
// it is written with. Every other character and every invalid byte is kept
// as it is.
std::string EscapeControlChars(std::string_view text);

// The integer at the start of text as atol reads it: leading blanks, an
// optional sign, then decimal digits up to the first other character. 0 when
// there are no digits; values beyond the range of long are clamped.
long ParseLeadingLong(std::string_view text);

}  // namespace tessel
