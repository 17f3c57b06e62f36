#include "transfer/alerts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"
#include "transfer/chart_alerts.h"

namespace tessel {

namespace {

// The medical note holds 254 characters: an appended code must leave it
// below 255.
constexpr size_t kMedicalNoteSize = 255;
constexpr size_t kSlotCount = 5;
constexpr std::array<col::Medical, kSlotCount> kSlots = {col::MED_CODE1, col::MED_CODE2, col::MED_CODE3, col::MED_CODE4,
                                                         col::MED_CODE5};
constexpr std::array<const char*, kSlotCount> kSlotLabels = {
    " Code1: ", " Code2: ", " Code3: ", " Code4: ", " Code5: "};
constexpr const char* kCheckCode = "CHK";

using SlotCodes = std::array<std::string, kSlotCount>;

// Appends `code` to `text`, after a comma when the text holds something, if
// the text then stays below `textSize` characters. False when there is no
// room (the text is left as it is).
bool AppendToNote(std::string& text, const std::string& code, size_t textSize) {
  const std::string piece = text.empty() ? code : "," + code;
  if (CharCount(piece) + CharCount(text) >= textSize) return false;
  text += piece;
  return true;
}

// The first FROM definition with exactly this code, or null.
const Record* FromDefinition(MergeContext& ctx, const std::string& code) {
  for (size_t i = 0; i < ctx.FromAlertInfo.Count(); ++i) {
    if (ctx.FromAlertInfo.At(i).Text(col::ALRT_CODE) == code) return &ctx.FromAlertInfo.At(i);
  }
  return nullptr;
}

// The first INTO definition that stands for `fromDef`, or null.
const Record* IntoCounterpart(MergeContext& ctx, const Record& fromDef) {
  for (size_t i = 0; i < ctx.IntoAlertInfo.Count(); ++i) {
    const Record& intoDef = ctx.IntoAlertInfo.At(i);
    if (SameAlertDef(fromDef.Text(col::ALRT_CODE), fromDef.Text(col::ALRT_DESC), intoDef.Text(col::ALRT_CODE),
                     intoDef.Text(col::ALRT_DESC))) {
      return &intoDef;
    }
  }
  return nullptr;
}

bool IntoUsesCode(MergeContext& ctx, const std::string& code) {
  for (size_t i = 0; i < ctx.IntoAlertInfo.Count(); ++i) {
    if (ctx.IntoAlertInfo.At(i).Text(col::ALRT_CODE) == code) return true;
  }
  return false;
}

// Adds the FROM definition to INTO under its own code; true when it is in.
bool AddIntoDefinition(MergeContext& ctx, const Record& fromDef) {
  ctx.IntoAlertInfo.SetBuffer(fromDef);
  if (!AddRecord(ctx, ctx.IntoAlertInfo, fromDef.Text(col::ALRT_CODE))) return false;
  if (!ctx.IntoAlertInfo.GetItem(Item::Current)) return false;
  if (ctx.ReportInfo) {
    ctx.WriteLog("ADD ALERT : " + fromDef.Text(col::ALRT_CODE) + " " + fromDef.Text(col::ALRT_DESC),
                 ctx.PatientPrefix());
  }
  // Read again, so the next lookups see the definition in its place. A read
  // that fails has broken the connection, and the run stops.
  (void)ctx.IntoAlertInfo.GetAll();
  return true;
}

// The five codes of the FROM medical record as FROM holds them: the record
// list cuts a text to its width, and a cut code could name another
// definition. The record's own codes when they cannot be read.
SlotCodes FromSlotCodes(MergeContext& ctx, const Record& medical) {
  SlotCodes codes;
  for (size_t i = 0; i < kSlotCount; ++i) codes[i] = medical.Text(kSlots[i]);
  // A code shorter than its field was read whole; only one that fills it
  // may have been cut.
  const size_t width = static_cast<size_t>(medical.table().columns[kSlots[0]].width);
  if (std::none_of(codes.begin(), codes.end(), [&](const std::string& code) { return CharCount(code) >= width; })) {
    return codes;
  }
  GenDB& from = *ctx.FromDb;
  const SqlQuery query = FromMedicalCodesQuery(from, medical.Long(col::MED_PATID));
  if (!from.dbOpenQuery(query.sql, cursor::kLookup, query.params)) return codes;
  for (int rc = from.dbFetch(Fetch::First, cursor::kLookup); rc == 0; rc = from.dbFetch(Fetch::Next, cursor::kLookup)) {
    if (from.dbGetLong(1, cursor::kLookup) != medical.Id()) continue;
    for (size_t i = 0; i < kSlotCount; ++i) {
      std::string code;
      if (from.dbGetField(static_cast<int>(i) + 2, code, cursor::kLookup)) codes[i] = std::move(code);
    }
    break;
  }
  from.dbCloseQuery(cursor::kLookup);
  for (const std::string& code : codes) {
    // Such a code names no definition: it arrives as "CHK" with the code in the note.
    if (CharCount(code) > width) ctx.WriteLog("*** ALERT CODE TOO LONG: " + code, ctx.PatientPrefix());
  }
  return codes;
}

// The first slot of `medical` that holds `code` ("" finds the first free
// slot); none when no slot does.
std::optional<size_t> SlotWith(const Record& medical, const std::string& code) {
  for (size_t i = 0; i < kSlotCount; ++i) {
    if (medical.Text(kSlots[i]) == code) return i;
  }
  return std::nullopt;
}

// A patient just added, or matched without a medical record in INTO: the
// FROM record, its codes translated, as a new INTO record.
void AddMedical(MergeContext& ctx, Record medical, const SlotCodes& fromCodes) {
  std::string note = medical.Text(col::MED_NOTE);
  for (size_t i = 0; i < kSlotCount; ++i) {
    std::string code = fromCodes[i];
    MapAlertCode(ctx, code, note, kMedicalNoteSize);
    medical.Set(kSlots[i], code);
  }
  medical.Set(col::MED_NOTE, note);
  ctx.IntoMedicalInfo.SetBuffer(medical);
  (void)AddRecord(ctx, ctx.IntoMedicalInfo);  // a failed record is logged
}

// A matched patient's INTO record takes the FROM codes into its free slots;
// a code with no slot left goes into its note.
void MergeMedical(MergeContext& ctx, Record medical, const SlotCodes& fromCodes) {
  std::string note = medical.Text(col::MED_NOTE);
  const std::string noteBefore = note;
  std::string changes;
  for (const std::string& fromCode : fromCodes) {
    if (fromCode.empty()) continue;
    std::string code = fromCode;
    const size_t noteLength = note.size();
    // A definition is added only for a code that gets a slot.
    const bool slotFree = SlotWith(medical, "").has_value();
    const bool mapped = MapAlertCode(ctx, code, note, kMedicalNoteSize, slotFree);
    if (mapped && SlotWith(medical, code)) continue;
    if (const std::optional<size_t> slot = SlotWith(medical, "")) {
      medical.Set(kSlots[*slot], code);
      changes += std::string(kSlotLabels[*slot]) + code;
      continue;
    }
    // No slot is free. An unmatched code is in the note already, if it fitted.
    const bool inNote = mapped ? AppendToNote(note, code, kMedicalNoteSize) : note.size() != noteLength;
    ctx.WriteLog("*** ALERT NOT PLACED: " + (mapped ? code : fromCode) + (inNote ? ", IN NOTE" : ", NO ROOM IN NOTE"),
                 ctx.PatientPrefix());
  }
  if (changes.empty() && note == noteBefore) {
    Merged(ctx, Kind::Medical);  // INTO's record holds it all already
    return;
  }
  medical.Set(col::MED_NOTE, note);
  ctx.IntoMedicalInfo.SetBuffer(medical);
  if (!BeforeChange(ctx, Kind::Medical, medical.Id()) || !ctx.IntoMedicalInfo.WriteRec()) {
    LogNotWritten(ctx, Kind::Medical, {}, ctx.IntoDb->LastError());
    return;
  }
  Merged(ctx, Kind::Medical);
  if (!changes.empty()) ctx.WriteLog("*** ALERTS UPDATED:" + changes, ctx.PatientPrefix());
}

void TransferMedical(MergeContext& ctx, bool matched) {
  EmptiedOnExit lists(ctx.IntoMedicalInfo, ctx.FromMedicalInfo);
  (void)Members(ctx, ctx.FromPersInfo, Kind::Medical, Link::PatientMedical);
  const Record* fromMedical = ctx.FromMedicalInfo.GetItem(Item::First);
  if (!fromMedical) return;
  // A patient has one medical record: the first one goes.
  if (ctx.FromMedicalInfo.Count() > 1) LeftOut(ctx, Kind::Medical, static_cast<long>(ctx.FromMedicalInfo.Count()) - 1);
  const Record from = *fromMedical;
  const SlotCodes fromCodes = FromSlotCodes(ctx, from);
  if (matched) {
    (void)Members(ctx, ctx.IntoPersInfo, Kind::Medical, Link::PatientMedical);
    if (const Record* intoMedical = ctx.IntoMedicalInfo.GetItem(Item::First)) {
      MergeMedical(ctx, *intoMedical, fromCodes);
      return;
    }
  }
  AddMedical(ctx, from, fromCodes);
}

}  // namespace

SqlQuery FromMedicalCodesQuery(const GenDB& from, int64_t patientId) {
  return {from.Prefixed("SELECT MED_ID, MED_CODE1, MED_CODE2, MED_CODE3, MED_CODE4, MED_CODE5 FROM %sMEDICAL "
                        "WHERE MED_PATID = ? ORDER BY MED_ID"),
          {patientId}};
}

bool SameAlertDef(std::string_view fromCode, std::string_view fromDesc, std::string_view intoCode,
                  std::string_view intoDesc) {
  if (EqualsIgnoreCaseAscii(fromDesc, intoDesc)) return true;
  if (!EqualsIgnoreCaseAscii(fromCode, intoCode)) return false;
  return StartsWithIgnoreCase(intoDesc, fromDesc) || StartsWithIgnoreCase(fromDesc, intoDesc);
}

bool MapAlertCode(MergeContext& ctx, std::string& code, std::string& text, size_t textSize, bool mayAdd) {
  if (code.empty()) return false;
  const Record* fromDef = FromDefinition(ctx, code);
  if (fromDef) {
    if (const Record* intoDef = IntoCounterpart(ctx, *fromDef)) {
      code = intoDef->Text(col::ALRT_CODE);
      return true;
    }
    if (mayAdd && ctx.AddAlerts && !IntoUsesCode(ctx, code) && AddIntoDefinition(ctx, *fromDef)) return true;
  }
  (void)AppendToNote(text, code, textSize);  // without room the note stays as it is
  code = kCheckCode;
  if (ctx.ReportInfo) ctx.WriteLog("PAT MED : " + code + " " + text, ctx.PatientPrefix());
  return false;
}

void TransferAlerts(MergeContext& ctx, bool matched) {
  if (!CurrentPatients(ctx)) return;
  TransferMedical(ctx, matched);
  if (ctx.Tier3 && ctx.IntoChartPatId != 0 && ctx.FromChartPatId != 0) TransferChartAlerts(ctx, matched);
}

void AppendAlertReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  queries->push_back(FromMedicalCodesQuery(*ctx.FromDb, patient.fromId));
}

}  // namespace tessel
