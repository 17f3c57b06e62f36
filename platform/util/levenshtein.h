// Edit distance between two texts.
#pragma once

#include <string_view>

namespace tessel {

// The Levenshtein distance of a and b: the fewest insertions, deletions and
// substitutions of single characters (UTF-8 code points; an invalid byte is a
// character of its own) that turn a into b. 0 exactly when a equals b; case
// matters. Uses memory for the shorter text only.
unsigned Levenshtein(std::string_view a, std::string_view b);

}  // namespace tessel
