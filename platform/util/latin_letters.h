// The plain letters behind the accented Latin letters that names are written
// with, for comparing names and for their sound key.
#pragma once

#include <string_view>

namespace tessel {

// The upper-case ASCII letters that the character `cp` stands for: "A" for a
// and A, "E" for é and É, "SS" for ß, "AE" for Æ, "TH" for Þ, "L" for Ł; the
// letters of Latin-1 Supplement and Latin Extended-A (U+00C0 to U+017F) are
// known. "" for every other character (digits, signs, blanks and letters of
// other scripts).
std::string_view LatinLetters(char32_t cp);

}  // namespace tessel
