#pragma once
// Six-digit numbers ("000121") that INTO rows carry, as the chart and claim
// counters hand numbers out one after another: looked up sixteen at a time,
// from the number asked on, instead of one by one.
//
// Only the run writes INTO (the run lock), and only with numbers its counter
// has passed, so what a lookup found stays true for the numbers ahead of the
// counter, also after a rollback puts the counter back.

#include <set>
#include <string>

#include "platform/db/gen_db.h"

namespace tessel {

// The last lookup: the numbers from `first` to `last`, and those of them in use.
struct NumbersSeen {
  long first = 0;
  long last = -1;
  std::set<long> inUse;
};

// `number` as at least six digits, with leading zeros: "000121".
std::string SixDigits(long number);

// The last six-digit number: past it the texts no longer order as numbers.
inline constexpr long kLastSixDigitNumber = 999999;

// True when an INTO row carries `number` (0 to kLastSixDigitNumber) as its
// six digits. `rangeSql` reads the numbers in use between two texts, bound
// in that order, in its first column; a text that only begins with the
// digits ("000121A") is another number. A lookup that fails finds none.
bool SixDigitNumberInUse(GenDB& into, const char* rangeSql, int cursor, long number, NumbersSeen* seen);

}  // namespace tessel
