#include "transfer/claim_numbers.h"

#include "context/numbers_in_use.h"
#include "context/record_failure.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

// The number just handed out is in use from now on, though the lookup of its
// stretch ran before its claim was written; a rollback takes the claim back,
// and with it what the lookups learnt.
void LearnNumberInUse(MergeContext& ctx, long number) {
  NumbersSeen& seen = ctx.ClaimNumbersSeen;
  if (number < seen.first || number > seen.last) return;
  if (!seen.inUse.insert(number).second) return;
  ctx.Pending.afterRollback.push_back([&seen] { seen = NumbersSeen(); });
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
  // What INTO holds stays known to the end of the transaction, also without
  // the counter's row: every patient's claims go on from the last number.
  ctx.ClaimCounter = counter;
  ctx.ClaimCounterRowExists = found;
  ctx.Pending.afterCommit.push_back([&known = ctx.ClaimCounter] { known.reset(); });
  ctx.Pending.afterRollback.push_back([&known = ctx.ClaimCounter] { known.reset(); });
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
    LearnNumberInUse(ctx, counter);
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
  // Without its row the counter would start again at 0 with the next
  // transaction; the chart counter may have made the row meanwhile.
  const char* sql = ctx.ClaimCounterRowExists
                        ? "UPDATE %sSYSPARM SET SYS_LAST_CLMNO = ? WHERE SYS_ID = 1"
                        : "INSERT INTO %sSYSPARM (SYS_ID, SYS_LAST_CLMNO) VALUES (1, ?) "
                          "ON CONFLICT (SYS_ID) DO UPDATE SET SYS_LAST_CLMNO = excluded.SYS_LAST_CLMNO";
  if (!BeforeChange(ctx, Kind::SystemParameters, 1) || !into.dbExecute(into.Prefixed(sql), {SixDigits(counter)})) {
    LogRecordFailure(ctx, "SYSPARM.SYS_LAST_CLMNO");
    ctx.ClaimCounter.reset();
    return;
  }
  ctx.ClaimCounterRowExists = true;
  ctx.ClaimCounter = counter;
  ctx.Pending.afterRollback.push_back([&known = ctx.ClaimCounter] { known.reset(); });
}

}  // namespace tessel
