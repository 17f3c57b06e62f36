#include "transfer/claim_numbers.h"

#include <algorithm>
#include <cstdio>

#include "context/record_failure.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

constexpr long kLastClaimNumber = 999999;

std::string SixDigits(long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text;
}

// Numbers looked up at once: most patients' claims take a few.
constexpr long kNumbersAtOnce = 16;

// Looks up which of the numbers from `first` on INTO claims carry. A lookup
// that fails finds none, as a claim is then refused by INTO if at all.
void LookUpNumbers(MergeContext& ctx, long first, ClaimNumbering* numbering) {
  GenDB& into = *ctx.IntoDb;
  // Past the last six-digit number the texts would no longer order as numbers.
  numbering->lookedUpTo = std::min(first + kNumbersAtOnce - 1, kLastClaimNumber);
  if (into.dbOpenQuery(into.Prefixed(lookup::kClaimNumbersInUse), cursor::kChartInUse,
                       {SixDigits(first), SixDigits(numbering->lookedUpTo)})) {
    for (int rc = into.dbFetch(Fetch::First, cursor::kChartInUse); rc == 0;
         rc = into.dbFetch(Fetch::Next, cursor::kChartInUse)) {
      std::string number;
      if (!into.dbGetField(1, number, cursor::kChartInUse)) continue;
      // Only the number's own six digits: "000121A" is another claim number.
      const long value = ParseLeadingLong(number);
      if (SixDigits(value) == number) numbering->inUse.insert(value);
    }
  }
  into.dbCloseQuery(cursor::kChartInUse);
}

}  // namespace

long ReadClaimCounter(MergeContext& ctx) {
  if (ctx.ClaimCounter) return *ctx.ClaimCounter;
  GenDB& into = *ctx.IntoDb;
  long counter = 0;
  bool found = false;
  if (into.dbOpenQuery(into.Prefixed(lookup::kClaimCounter), cursor::kClaimCounter) &&
      into.dbFetch(Fetch::First, cursor::kClaimCounter) == 0) {
    counter = ParseLeadingLong(into.dbGetString(1, 7, cursor::kClaimCounter));
    found = true;
  }
  into.dbCloseQuery(cursor::kClaimCounter);
  counter = counter < 0 ? 0 : counter;
  if (found) {
    // What INTO holds stays known to the end of the transaction.
    ctx.ClaimCounter = counter;
    ctx.Pending.afterCommit.push_back([&known = ctx.ClaimCounter] { known.reset(); });
    ctx.Pending.afterRollback.push_back([&known = ctx.ClaimCounter] { known.reset(); });
  }
  return counter;
}

std::optional<std::string> NextClaimNumber(MergeContext& ctx, ClaimNumbering* numbering) {
  long& counter = numbering->counter;
  const long first = counter + 1;
  while (counter < kLastClaimNumber) {
    ++counter;
    if (counter > numbering->lookedUpTo) LookUpNumbers(ctx, counter, numbering);
    if (numbering->inUse.count(counter)) continue;
    if (counter != first) {
      ctx.WriteLog("*** CLAIM NUMBERS IN USE : " + SixDigits(first) + " TO " + SixDigits(counter - 1) + " SKIPPED",
                   ctx.PatientPrefix());
    }
    return SixDigits(counter);
  }
  return std::nullopt;
}

void WriteClaimCounter(MergeContext& ctx, long counter) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbExecute(into.Prefixed("UPDATE %sSYSPARM SET SYS_LAST_CLMNO = ? WHERE SYS_ID = 1"), {SixDigits(counter)})) {
    LogRecordFailure(ctx, "SYSPARM.SYS_LAST_CLMNO");
    ctx.ClaimCounter.reset();
    return;
  }
  if (!ctx.ClaimCounter) return;  // INTO has no counter row: the update changed nothing
  ctx.ClaimCounter = counter;
  ctx.Pending.afterRollback.push_back([&known = ctx.ClaimCounter] { known.reset(); });
}

}  // namespace tessel
