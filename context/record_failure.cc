/*
 * Builds one line for a refused record, then writes it to the log and keeps it for the run report.
 */
#include "context/record_failure.h"

#include <string>

namespace tessel {

void LogRecordFailure(MergeContext& ctx, std::string_view what) {
  // With no INTO the reason is empty, and the line ends after `what`.
  LogRecordFailure(ctx, what, ctx.IntoDb ? std::string_view(ctx.IntoDb->LastError()) : std::string_view());
}

void LogRecordFailure(MergeContext& ctx, std::string_view what, std::string_view reason) {
  // Not this record's fault: the run stops, and its stop line says why.
  if (ctx.IntoDb && ctx.IntoDb->Broken()) return;
  std::string message = "*** NOT WRITTEN : ";
  message += what;
  if (!reason.empty()) {
    message += " : ";
    message += reason;
  }
  ctx.WriteLog(message, ctx.PatientPrefix());
  KeepForReport(ctx, message);
}

void KeepForReport(MergeContext& ctx, const std::string& message) {
  const std::string prefix = ctx.PatientPrefix();
  // WriteLog takes the prefix separately; the report keeps one text, so it is joined here.
  ctx.Counters.KeepNotWritten(prefix.empty() ? message : prefix + " " + message);
}

}  // namespace tessel
