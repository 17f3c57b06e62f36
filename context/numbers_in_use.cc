/*
 * Answers from the window remembered in `seen`, and queries INTO only when the number asked for
 * lies outside it.
 */
#include "context/numbers_in_use.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr long kNumbersAtOnce = 16;

}  // namespace

std::string SixDigits(long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text;
}

bool SixDigitNumberInUse(GenDB& into, const char* rangeSql, int cursor, long number, NumbersSeen* seen) {
  // The initial window, 0 to -1, holds nothing, so the first call queries.
  if (number < seen->first || number > seen->last) {
    seen->first = number;
    // Asked for 999990, the window ends at 999999 and holds ten numbers.
    seen->last = std::min(number + kNumbersAtOnce - 1, kLastSixDigitNumber);
    seen->inUse.clear();
    if (into.dbOpenQuery(into.Prefixed(rangeSql), cursor, {SixDigits(seen->first), SixDigits(seen->last)})) {
      for (int rc = into.dbFetch(Fetch::First, cursor); rc == 0; rc = into.dbFetch(Fetch::Next, cursor)) {
        std::string text;
        if (!into.dbGetField(1, text, cursor)) continue;
        const long value = ParseLeadingLong(text);
        // Formatting the value back rejects "000121A", which parses to 121 but gives "000121".
        if (SixDigits(value) == text) seen->inUse.insert(value);
      }
    }
    into.dbCloseQuery(cursor);
  }
  return seen->inUse.count(number) > 0;
}

}  // namespace tessel
