#pragma once
// What a practice holds, as a short text that stays the same wherever its
// database lies: a copy or a move of FROM has the fingerprint of the
// original, another practice a different one.

#include <string>

#include "platform/db/gen_db.h"

namespace tessel {

// The patients the fingerprint is taken from: the first ones by id, which
// later work in the practice leaves as they are.
inline constexpr int kFingerprintPatients = 64;

// 16 hexadecimal digits taken from the practice settings row 2 (every
// column) and the id, chart number, names and birth date of its first
// kFingerprintPatients patients. "" when the practice holds neither that row
// nor a patient, or cannot be read.
std::string ContentFingerprint(GenDB& db);

}  // namespace tessel
