#include "transfer/procedures.h"

#include <string>

#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/chart_rows.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

constexpr const char* kFromProcedure = "SELECT * FROM %sPROCEDU2 where Procedu2_AutoDec  = ? ORDER BY Procedu2_AutoDec";

// The INTO procedure for FROM procedure `fromProcedureId` as read from both
// practices; 0 as MapProcedure describes.
long ReadProcedureMapping(MergeContext& ctx, long fromProcedureId) {
  Record procedure(Kind::Procedure);
  if (!ReadFromChartRow(ctx, cursor::kRows, kFromProcedure, {int64_t{fromProcedureId}}, &procedure)) {
    if (fromProcedureId != 0) {
      ctx.WriteLog("*** CHART PROCEDURE : " + std::to_string(fromProcedureId) + " NOT FOUND", ctx.PatientPrefix());
    }
    return 0;
  }
  const std::string& code = procedure.Text(col::Procedu2_Code);
  GenDB& into = *ctx.IntoDb;
  if (const auto same = lookup::FirstLong(into, cursor::kRows, lookup::kProcedureByClass,
                                          {code, procedure.Long(col::Procedu2_Category),
                                           procedure.Long(col::Procedu2_Zone), procedure.Long(col::Procedu2_Type)})) {
    return static_cast<long>(*same);
  }
  if (const auto sameCode = lookup::FirstLong(into, cursor::kRows, lookup::kProcedureByCode, {code})) {
    return static_cast<long>(*sameCode);
  }
  procedure.SetId(0);
  if (!InsertChartRecord(ctx, ctx.ProcedureTable, procedure, code)) return 0;
  // A rollback takes the copy away again: no mapping may name it then.
  ctx.Pending.afterRollback.push_back([&mapped = ctx.MappedProcedures] { mapped.clear(); });
  if (ctx.ReportInfo) {
    ctx.WriteLog("CHART PROCEDURE : ADD " + code + " " + procedure.Text(col::Procedu2_Description),
                 ctx.PatientPrefix());
  }
  return static_cast<long>(procedure.Id());
}

}  // namespace

SqlQuery FromProcedureQuery(const GenDB& from, long fromProcedureId) {
  return {from.Prefixed(kFromProcedure), {int64_t{fromProcedureId}}};
}

bool ProcedureMapped(const MergeContext& ctx, long fromProcedureId) {
  return ctx.MappedProcedures.contains(fromProcedureId);
}

long MapProcedure(MergeContext& ctx, long fromProcedureId) {
  if (const auto known = ctx.MappedProcedures.find(fromProcedureId); known != ctx.MappedProcedures.end()) {
    return known->second;
  }
  const long intoProcedureId = ReadProcedureMapping(ctx, fromProcedureId);
  // A procedure FROM lacks or INTO could not take is looked for again each
  // time, so that each chart treatment naming it logs it.
  if (intoProcedureId != 0) ctx.MappedProcedures.emplace(fromProcedureId, intoProcedureId);
  return intoProcedureId;
}

}  // namespace tessel
