// A sound key of a name that the database itself can compute, so that an
// index can hold it and a lookup by it is a seek.
//
// The key of a name, Soundex-like, over its first kSoundKeyChars characters
// after those it begins with that are no letter (blanks, digits, signs):
// the plain letter of its first character, then the class digits of the
// others (1 B F P V, 2 C G J K Q S X Z, 3 D T, 4 L, 5 M N, 6 R; both cases
// and the accented letters of Latin-1 and Latin Extended-A alike: Ç is C, Ł
// is L, ß is S), where runs of one class, the first character's among them,
// count once (two passes, so a run of up to four) and vowels, H, W, Y and
// every other character count for nothing but separate runs: "Smith",
// "Smyth" and "Schmidt" give S53, "Bélanger" and "Belanger" B4526,
// "Pfister" P236, "Anna" A5.
//
// SoundKeySql is the same key as an SQL expression of both engines
// (LTRIM, SUBSTR, UNICODE or ASCII, COALESCE, || and REPLACE only), built from the
// same tables, so SoundKey(name) equals what the database computes for a
// valid UTF-8 name. (SQLite's parser allows only some twenty nested calls,
// which rules out one REPLACE per letter.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel {

// How many characters of a name its key reads.
constexpr size_t kSoundKeyChars = 12;

// The key of `name` (UTF-8). "" when no character of it gives a class.
std::string SoundKey(std::string_view name);

// The key of `column` (or any text expression) as SQL. `postgres` chooses
// ASCII() (the code point on a UTF-8 server) instead of SQLite's UNICODE().
std::string SoundKeySql(std::string_view column, bool postgres);

// `text` with every "SOUNDKEY(<expr>)" replaced by SoundKeySql(<expr>), for
// index definitions that name the key. <expr> holds no parentheses.
std::string ExpandSoundKeys(std::string_view text, bool postgres);

}  // namespace tessel
