#include "transfer/claim_numbers.h"

#include "context/numbers_in_use.h"
#include "context/record_failure.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/lookups.h"

namespace tessel {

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
  while (counter < kLastSixDigitNumber) {
    ++counter;
    if (SixDigitNumberInUse(*ctx.IntoDb, lookup::kClaimNumbersInUse, cursor::kChartInUse, counter,
                            &ctx.ClaimNumbersSeen)) {
      continue;
    }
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
