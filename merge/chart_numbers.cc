/*
 * Gives FROM patients their chart numbers in INTO, either newly counted or carried over from the
 * old one. For new numbers, ReadChartCounter must run first; NewChartNumber then advances the
 * counter in memory only, and WriteChartCounter stores it.
 */
#include "merge/chart_numbers.h"

#include "context/numbers_in_use.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

// True when an INTO patient (deleted ones included) carries `chart`.
bool ChartNumberInUse(GenDB& into, const std::string& chart) {
  if (!into.dbOpenQuery(into.Prefixed("SELECT 1 FROM %sPATIENT WHERE PAT_CHARTNO = ?"), cursor::kChartInUse,
                        {chart})) {
    return false;
  }
  const bool used = into.dbFetch(Fetch::First, cursor::kChartInUse) == 0;
  into.dbCloseQuery(cursor::kChartInUse);
  return used;
}

// True when an INTO patient carries chart number `number`; the six-digit
// numbers are looked up sixteen at a time (SixDigitNumberInUse).
bool NumberInUse(MergeRun& run, long number) {
  GenDB& into = *run.ctx.IntoDb;
  // The shared lookup covers 0 to kLastSixDigitNumber; a number outside that range gets a query of
  // its own.
  if (number < 0 || number > kLastSixDigitNumber) return ChartNumberInUse(into, SixDigits(number));
  return SixDigitNumberInUse(into, lookup::kChartNumbersInUse, cursor::kChartInUse, number, &run.chartNumbersSeen);
}

}  // namespace

bool ReadChartCounter(MergeRun& run) {
  GenDB& into = *run.ctx.IntoDb;
  run.chartCounter = 0;
  run.counterRowExists = false;
  if (!into.dbOpenQuery(into.Prefixed("SELECT SYS_LAST_CHART FROM %sSYSPARM WHERE SYS_ID = 1"), cursor::kRows)) {
    run.failure = "Cannot read the chart-number counter of " + into.Location() + ": " + into.LastError();
    return false;
  }
  // A missing row is no failure: the counter stays 0, so the first number tried is 1, and
  // counterRowExists tells WriteChartCounter to insert.
  if (into.dbFetch(Fetch::First, cursor::kRows) == 0) {
    run.counterRowExists = true;
    run.chartCounter = ParseLeadingLong(into.dbGetString(1, 11, cursor::kRows));
  }
  into.dbCloseQuery(cursor::kRows);
  if (into.Broken()) {
    run.failure = "Cannot read the chart-number counter of " + into.Location() + ": " + into.LastError();
    return false;
  }
  return true;
}

bool WriteChartCounter(MergeRun& run) {
  GenDB& into = *run.ctx.IntoDb;
  const std::string value = SixDigits(run.chartCounter);
  if (run.counterRowExists) {
    // The update runs only when BeforeChange returns true.
    return BeforeChange(run.ctx, Kind::SystemParameters, 1) &&
           into.dbExecute(into.Prefixed("UPDATE %sSYSPARM SET SYS_LAST_CHART = ? WHERE SYS_ID = 1"), {value});
  }
  // Without its row the counter would start again at 0 in the next run; the
  // claim counter may have made the row meanwhile.
  if (!into.dbExecute(into.Prefixed("INSERT INTO %sSYSPARM (SYS_ID, SYS_LAST_CHART) VALUES (1, ?) "
                                    "ON CONFLICT (SYS_ID) DO UPDATE SET SYS_LAST_CHART = excluded.SYS_LAST_CHART"),
                      {value})) {
    return false;
  }
  // From now on the row exists, so later calls take the update path.
  run.counterRowExists = true;
  return true;
}

std::string NewChartNumber(MergeRun& run, const std::string& oldChart) {
  MergeContext& ctx = run.ctx;
  if (ctx.ChartMode == 1) {
    const long first = run.chartCounter + 1;
    // The counter moves at least once, then on past numbers in use. From 41, with 42 and 43 taken,
    // it stops at 44 and the log names 42 to 43 as skipped.
    do {
      ++run.chartCounter;
    } while (NumberInUse(run, run.chartCounter));
    const std::string chart = SixDigits(run.chartCounter);
    if (run.chartCounter != first) {
      ctx.WriteLog("*** CHART NUMBERS IN USE : " + SixDigits(first) + " TO " + SixDigits(run.chartCounter - 1) +
                       " SKIPPED",
                   nullptr);
    }
    return chart;
  }
  return CarriedChartNumber(ctx, oldChart);
}

// NewChartNumber and FindChartCollisions share this rule, so the collisions found beforehand match
// the numbers given later; a change here affects both.
std::string CarriedChartNumber(const MergeContext& ctx, const std::string& oldChart) {
  if (ctx.ChartMode == 0) {
    // The cut comes before the suffix, so a long number keeps nine characters and the suffix makes
    // ten.
    std::string chart(CutToChars(oldChart, 9));
    if (ctx.ChartSuffix != '\0') chart += ctx.ChartSuffix;
    return chart;
  }
  return oldChart;
}

std::string OldHscNumber(const MergeContext& ctx, long fromId) {
  std::string trace = std::to_string(fromId);
  // The suffix is added under the same condition as for chart numbers: id 57 with suffix A gives
  // "57A" in ChartMode 0 and "57" in the others.
  if (ctx.ChartMode == 0 && ctx.ChartSuffix != '\0') trace += ctx.ChartSuffix;
  return trace;
}

}  // namespace tessel
