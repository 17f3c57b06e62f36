#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Phonetic keys of a name, so that names that sound alike compare equal.
//
// Appends exactly two entries to `keys`, the primary key and then the
// alternate key (equal to the primary where no rule gave an alternate); never
// clears `keys`. Each key holds at most 32 characters from A F H J K L M N P
// R S T X and 0 (the "th" sound). There is no failure: an empty name, or one
// without letters, gives two empty keys.
//
// `name` is single-byte Windows-1252 text (callers convert UTF-8 first), the
// first name directly followed by the last name. Only a-z are upper-cased;
// Ç (0xC7) and Ñ (0xD1) are the only accented letters known; every other
// byte is passed over without adding to the keys.
void DoubleMetaphone(std::string_view name, std::vector<std::string>& keys);

}  // namespace tessel
