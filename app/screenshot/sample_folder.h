#pragma once
// A small working folder for pictures of the window when no tessel-sample
// folder is at hand: TESSEL.ini, clinora.ini and clinora2.ini and two empty
// practices that carry their names.

#include <string>

namespace tessel {

// Writes the folder `dir` (created when missing). False with *error set.
[[nodiscard]] bool WriteSampleFolder(const std::string& dir, std::string* error);

}  // namespace tessel
