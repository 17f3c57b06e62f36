#pragma once
// The FROM practice as the run journal knows it, as one text:
//   "content <fingerprint> | <title> | <place> | prefix <table prefix>"
// The fingerprint is taken from what the practice holds, so a copy or a move
// of its database is the same practice; title, place and prefix tell apart
// practices that hold nothing yet, and keep a practice that changed where it
// lies the same one. A text without "content " is of a practice that held
// nothing to take a fingerprint of.

#include <string>

namespace tessel {

// The identity text; `fingerprint` "" = the practice held nothing.
std::string PracticeIdentity(const std::string& fingerprint, const std::string& title, const std::string& place,
                             const std::string& prefix);

// True when two identity texts name one practice: the same fingerprint, or
// the same title, place and prefix.
bool SamePractice(const std::string& a, const std::string& b);

}  // namespace tessel
