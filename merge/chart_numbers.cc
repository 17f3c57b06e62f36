#include "merge/chart_numbers.h"

#include <algorithm>
#include <cstdio>

#include "platform/db/cursors.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

std::string SixDigits(long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text;
}

// Chart numbers looked up at once: a run hands them out one after another.
constexpr long kNumbersAtOnce = 16;
// Past the last six-digit number the texts no longer order as numbers.
constexpr long kLastSixDigitNumber = 999999;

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

// True when an INTO patient carries chart number `number`. The six-digit
// numbers are looked up sixteen at a time from the one asked: only the run
// adds patients to INTO (the run lock), and only with numbers the counter
// has passed, so what a lookup found holds for the numbers ahead of the
// counter, also after a rollback. A lookup that fails finds none, as the
// single lookup does.
bool NumberInUse(MergeRun& run, long number) {
  GenDB& into = *run.ctx.IntoDb;
  if (number < 0 || number > kLastSixDigitNumber) return ChartNumberInUse(into, SixDigits(number));
  MergeRun::ChartNumbersSeen& seen = run.chartNumbersSeen;
  if (number < seen.first || number > seen.last) {
    seen.first = number;
    seen.last = std::min(number + kNumbersAtOnce - 1, kLastSixDigitNumber);
    seen.inUse.clear();
    if (into.dbOpenQuery(into.Prefixed("SELECT PAT_CHARTNO FROM %sPATIENT WHERE PAT_CHARTNO BETWEEN ? AND ? "
                                       "ORDER BY PAT_CHARTNO"),
                         cursor::kChartInUse, {SixDigits(seen.first), SixDigits(seen.last)})) {
      for (int rc = into.dbFetch(Fetch::First, cursor::kChartInUse); rc == 0;
           rc = into.dbFetch(Fetch::Next, cursor::kChartInUse)) {
        std::string chart;
        if (!into.dbGetField(1, chart, cursor::kChartInUse)) continue;
        // Only the number's own six digits: "000121A" is another chart number.
        const long value = ParseLeadingLong(chart);
        if (SixDigits(value) == chart) seen.inUse.insert(value);
      }
    }
    into.dbCloseQuery(cursor::kChartInUse);
  }
  return seen.inUse.count(number) > 0;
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
    return into.dbExecute(into.Prefixed("UPDATE %sSYSPARM SET SYS_LAST_CHART = ? WHERE SYS_ID = 1"), {value});
  }
  // Without its row the counter would start again at 0 in the next run.
  if (!into.dbExecute(into.Prefixed("INSERT INTO %sSYSPARM (SYS_ID, SYS_LAST_CHART) VALUES (1, ?)"), {value})) {
    return false;
  }
  run.counterRowExists = true;
  return true;
}

std::string NewChartNumber(MergeRun& run, const std::string& oldChart) {
  MergeContext& ctx = run.ctx;
  if (ctx.ChartMode == 1) {
    const long first = run.chartCounter + 1;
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
  if (ctx.ChartMode == 0) {
    std::string chart(CutToChars(oldChart, 9));
    if (ctx.ChartSuffix != '\0') chart += ctx.ChartSuffix;
    return chart;
  }
  return oldChart;
}

std::string OldHscNumber(const MergeContext& ctx, long fromId) {
  std::string trace = std::to_string(fromId);
  if (ctx.ChartMode == 0 && ctx.ChartSuffix != '\0') trace += ctx.ChartSuffix;
  return trace;
}

}  // namespace tessel
