#include "transfer/chart_alerts.h"

#include <optional>
#include <string>
#include <vector>

#include "context/code_maps.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/text.h"
#include "transfer/chart_rows.h"

namespace tessel {

namespace {

constexpr const char* kCheckCode = kCheckChartAlertCode;
constexpr const char* kCheckDescription = "Check Chart Alert";
constexpr const char* kCheckKind = "2";
// The alert text holds 255 characters: ", " and the code must leave it below 256.
constexpr size_t kAlertTextSize = 256;

// Reads FROM definition `id` into *def; false when FROM has no such row.
bool ReadFromDefinition(GenDB& from, int64_t id, Record* def) {
  const bool found =
      from.dbOpenQuery(from.Prefixed("SELECT * FROM %sALERTD2 where ALERTD2_Autodec = ?"), cursor::kLookup, {id}) &&
      from.dbFetch(Fetch::First, cursor::kLookup) == 0;
  if (found) ReadRecord(from, cursor::kLookup, *def);
  from.dbCloseQuery(cursor::kLookup);
  return found;
}

// The number of the first INTO definition that `sql` (one bound text, the
// number in column 1) finds; 0 when none.
int64_t FirstIntoDefinition(GenDB& into, const char* sql, const std::string& value) {
  int64_t id = 0;
  if (into.dbOpenQuery(into.Prefixed(sql), cursor::kLookup, {value}) &&
      into.dbFetch(Fetch::First, cursor::kLookup) == 0) {
    id = into.dbGetLong(1, cursor::kLookup);
  }
  into.dbCloseQuery(cursor::kLookup);
  return id;
}

int64_t IntoDefinitionByDescription(GenDB& into, const std::string& upperDescription) {
  return FirstIntoDefinition(
      into,
      "SELECT * FROM %sALERTD2 where UPPER(ALERTD2_Description) = ? AND ALERTD2_Deleted = 0 ORDER BY ALERTD2_AutoDec",
      upperDescription);
}

int64_t IntoDefinitionByCode(GenDB& into, const std::string& code) {
  return FirstIntoDefinition(
      into, "SELECT ALERTD2_AutoDec FROM %sALERTD2 where ALERTD2_Code = ? AND ALERTD2_Deleted = 0 ORDER BY ALERTD2_AutoDec",
      code);
}

// Adds a definition to INTO; its new number, or 0 when it was not written
// (logged).
int64_t AddIntoDefinition(MergeContext& ctx, const std::string& code, const std::string& description, int64_t level,
                          int64_t provider, const std::string& kind) {
  Record def(Kind::ChartAlertDefinition);
  def.Set(col::ALERTD2_Code, code);
  def.Set(col::ALERTD2_Description, description);
  def.Set(col::ALERTD2_Level, level);
  def.Set(col::ALERTD2_ProvId, provider);
  def.Set(col::ALERTD2_Kind, kind);
  ChartTable definitions(*ctx.IntoDb, Kind::ChartAlertDefinition);
  if (!InsertChartRecord(ctx, definitions, def, code)) return 0;
  // A later lookup may find the new definition, and a rollback takes it away
  // again: no mapping made so far holds then.
  ctx.MappedAlertDefinitions.clear();
  ctx.Pending.afterRollback.push_back([&mapped = ctx.MappedAlertDefinitions] { mapped.clear(); });
  return def.Id();
}

// The INTO definition for FROM definition `fromId`, looked up (or added) as
// the first alert naming it needs it; nothing when there is none to point at
// (logged). A FROM definition that FROM lacks is looked for again each time,
// so that each alert naming it logs it.
std::optional<MappedAlertDefinition> MapAlertDefinition(MergeContext& ctx, int64_t fromId, int64_t provider) {
  if (const auto known = ctx.MappedAlertDefinitions.find(fromId); known != ctx.MappedAlertDefinitions.end()) {
    return known->second;
  }
  GenDB& into = *ctx.IntoDb;
  Record fromDef(Kind::ChartAlertDefinition);
  MappedAlertDefinition mapped;
  const bool inFrom = ReadFromDefinition(*ctx.FromDb, fromId, &fromDef);
  if (!inFrom) {
    // Its FROM number would name some other INTO definition, or none.
    ctx.WriteLog("*** ALERT DEFINITION NOT FOUND: " + std::to_string(fromId), ctx.PatientPrefix());
  } else {
    const std::string description = UpperAsciiAZ(fromDef.Text(col::ALERTD2_Description));
    mapped.definition = IntoDefinitionByDescription(into, description);
    mapped.matched = mapped.definition != 0;
    if (!mapped.matched && ctx.AddAlerts && IntoDefinitionByCode(into, fromDef.Text(col::ALERTD2_Code)) == 0) {
      mapped.definition = AddIntoDefinition(ctx, fromDef.Text(col::ALERTD2_Code), description,
                                            fromDef.Long(col::ALERTD2_Level), provider, fromDef.Text(col::ALERTD2_Kind));
      mapped.matched = mapped.definition != 0;
      if (mapped.matched && ctx.ReportInfo) {
        ctx.WriteLog("*** DUP ALERT: " + fromDef.Text(col::ALERTD2_Code), ctx.PatientPrefix());
      }
    }
  }
  mapped.code = fromDef.Text(col::ALERTD2_Code);
  if (!mapped.matched) {
    mapped.definition = IntoDefinitionByCode(into, kCheckCode);
    if (mapped.definition == 0) {
      mapped.definition =
          AddIntoDefinition(ctx, kCheckCode, kCheckDescription, fromDef.Long(col::ALERTD2_Level), provider, kCheckKind);
    }
    if (mapped.definition == 0) {
      LogNotWritten(ctx, Kind::ChartAlert, mapped.code, "no alert definition to point at");
      return std::nullopt;
    }
  }
  // A lookup that failed found nothing: it is made again next time.
  if (inFrom && !into.Broken()) ctx.MappedAlertDefinitions.emplace(fromId, mapped);
  return mapped;
}

// True when the INTO chart patient has an open alert on INTO definition `id`.
bool IntoHasAlert(MergeContext& ctx, int64_t definition) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbOpenQuery(into.Prefixed("SELECT ALERTP2_AutoDec FROM %sALERTP2 where ALERTP2_PId = ? and "
                                      "ALERTP2_AId = ? AND ALERTP2_Flag = 0 "),
                        cursor::kLookup, {int64_t{ctx.IntoChartPatId}, definition})) {
    return false;
  }
  const bool found = into.dbFetch(Fetch::First, cursor::kLookup) == 0;
  into.dbCloseQuery(cursor::kLookup);
  return found;
}

void TransferChartAlert(MergeContext& ctx, bool matched, Record alert) {
  alert.Set(col::ALERTP2_PId, ctx.IntoChartPatId);
  alert.Set(col::ALERTP2_ProvId, MapProvider(ctx, static_cast<long>(alert.Long(col::ALERTP2_ProvId))));
  const std::optional<MappedAlertDefinition> mapped =
      MapAlertDefinition(ctx, alert.Long(col::ALERTP2_AId), alert.Long(col::ALERTP2_ProvId));
  if (!mapped) return;
  if (!mapped->matched) alert.Set(col::ALERTP2_Text, CheckedAlertText(alert.Text(col::ALERTP2_Text), mapped->code));
  alert.Set(col::ALERTP2_AId, mapped->definition);

  if (matched && mapped->matched && IntoHasAlert(ctx, mapped->definition)) {
    LogDuplicate(ctx, Kind::ChartAlert, "*** DUP ALERT: " + mapped->code);
    return;
  }
  (void)InsertChartRecord(ctx, ctx.PatientAlertTable, alert, mapped->code);  // a failed alert is logged
}

}  // namespace

std::string CheckedAlertText(const std::string& text, const std::string& code) {
  if (code.empty() || CharCount(code) + 3 + CharCount(text) >= kAlertTextSize) return text;
  return text.empty() ? code : text + ", " + code;
}

void TransferChartAlerts(MergeContext& ctx, bool matched) {
  for (Record& alert : FromChartRows(ctx, cursor::kRows, Kind::ChartAlert, chart_query::kAlerts,
                                     {int64_t{ctx.FromChartPatId}})) {
    TransferChartAlert(ctx, matched, std::move(alert));
  }
}

}  // namespace tessel
