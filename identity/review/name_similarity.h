#pragma once
// Names as two offices write them: one comparable form, and how alike two
// spellings are.

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The letters of `name` in upper case, with the accented Latin letters
// written plainly and every blank, hyphen, apostrophe, digit and sign left
// out: "O'Brien" and "OBRIEN" give OBRIEN, "Bélanger" BELANGER, "Strauß"
// STRAUSS. Letters of other scripts are kept as they are. A byte that is
// no UTF-8 is read as the Windows-1252 character it is in the practice
// system's older files, so the form is always valid UTF-8 and the form of a
// form is itself.
std::string ComparableName(std::string_view name);

// The comparable forms of the parts of `name` between blanks and hyphens, in
// order, empty parts left out: "Smith-Jones" gives SMITH and JONES.
std::vector<std::string> NameParts(std::string_view name);

// The Jaro-Winkler similarity of two texts, character by character: 1 for
// equal texts, 0 when either is empty or nothing matches, and between the two
// as the texts share characters near the same places (transposed ones count
// half), raised for a common beginning of up to four characters (by 0.1 each
// of the rest, once the Jaro similarity is above 0.7).
double JaroWinkler(std::string_view a, std::string_view b);

// True when two texts of at least `shortest` characters each are one edit
// apart, character by character: one character replaced, added or left out,
// or two neighbours swapped ("REIF" and "REID", "WALMS" and "WALLS"). False
// for equal texts.
bool OneEditApart(std::string_view a, std::string_view b, size_t shortest);

}  // namespace tessel
