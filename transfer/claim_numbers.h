#pragma once
// Claim numbers: INTO's claim counter SYSPARM.SYS_LAST_CLMNO and the numbers
// it hands out, six digits each ("000121"). The counter is read and written
// inside the INTO transaction of the account being merged, so a number is
// given out once whatever becomes of the transaction; a number that an INTO
// claim carries already is skipped, so a counter that lags behind INTO's
// claims cannot hand it out again.

#include <optional>
#include <string>

#include "context/merge_context.h"

namespace tessel {

// The number SYS_LAST_CLMNO of SYSPARM row 1 begins with (as atol reads it);
// 0 without the row, and for a number below 0.
long ReadClaimCounter(MergeContext& ctx);

// The numbering of one patient's claims: the counter. The numbers after it
// that INTO claims carry are looked up sixteen at a time as the counter
// reaches them (ctx.ClaimNumbersSeen, SixDigitNumberInUse).
struct ClaimNumbering {
  long counter = 0;
};

// Advances the counter to the next number that no INTO claim carries and
// returns it as six digits; the numbers passed over are logged ("*** CLAIM
// NUMBERS IN USE : <first> TO <last> SKIPPED"). Nothing when no six-digit
// number is left.
std::optional<std::string> NextClaimNumber(MergeContext& ctx, ClaimNumbering* numbering);

// Writes `counter` into SYS_LAST_CLMNO of row 1 as six digits; a failure is
// logged.
void WriteClaimCounter(MergeContext& ctx, long counter);

}  // namespace tessel
