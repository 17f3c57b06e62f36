#include "app/pre_merge_checks.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/chart_collisions.h"
#include "platform/db/cursors.h"
#include "platform/util/paths.h"
#include "platform/util/text.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace {

constexpr size_t kTextSize = 51;  // 50 characters and the terminator
constexpr const char* kBookedQuestion = "Are you sure to want to Add BOOKED Appointments?";

// Puts the question to the operator and writes it with the answer to the run
// log, so that a later reader knows why booked appointments were or were not
// added. A resumed run takes the answer its first part journaled under
// `key` and asks nothing. The log line keeps the question on one line.
bool AskAndLog(MergeContext& ctx, const std::string& key, const std::string& question) {
  std::string line = question;
  std::replace(line.begin(), line.end(), '\n', ' ');
  const auto journaled = ctx.Start.answers.find(key);
  if (ctx.Start.resume && journaled != ctx.Start.answers.end()) {
    ctx.WriteLog("RESUME : " + line + (journaled->second ? " Yes" : " No") + " (answered when the run started)",
                 nullptr);
    return journaled->second;
  }
  const bool yes = ctx.Op.Ask(question);
  ctx.Start.answers[key] = yes;
  ctx.WriteLog(line + (yes ? " Yes" : " No"), nullptr);
  return yes;
}

// True when the folder is there or the operator chose to go on without it.
// A relative folder is taken from the working folder and shown whole.
bool FolderThereOrAccepted(MergeContext& ctx, const std::string& key, const std::string& folder) {
  const std::string whole = std::filesystem::path(folder).is_absolute() ? folder : JoinPath(ctx.WorkDir, folder);
  if (DirExists(whole)) return true;
  return AskAndLog(ctx, key, "FOLDER NOT FOUND: " + whole + ". Continue?");
}

// The `to` chairs of ctx.ChairMap that INTO has no CHAIR row for, as
// "9,12"; the walk ends at the first entry whose `to` is 0. A failed query
// finds no chair.
std::string MissingChairs(MergeContext& ctx) {
  GenDB* db = ctx.IntoDb;
  const bool open = db && db->dbOpenQuery(db->Prefixed("SELECT CHR_IDNO FROM %sCHAIR"), cursor::kChairs);
  std::string missing;
  for (const ChairMapEntry& entry : ctx.ChairMap) {
    if (entry.to == 0) break;
    bool found = false;
    if (open) {
      for (int row = db->dbFetch(Fetch::First, cursor::kChairs); row == 0; row = db->dbFetch(Fetch::Next, cursor::kChairs)) {
        if (db->dbGetLong(1, cursor::kChairs) == entry.to) {
          found = true;
          break;
        }
      }
    }
    if (!found) {
      if (!missing.empty()) missing += ',';
      missing += std::to_string(entry.to);
    }
  }
  if (db) db->dbCloseQuery(cursor::kChairs);
  return missing;
}

// How many chart numbers the question names.
constexpr size_t kCollisionsAsked = 5;

// True when the chart mode gives no chart number twice, or the operator
// chose to go on all the same. The run log lists every such number.
bool ChartNumbersAccepted(MergeContext& ctx) {
  if (!ctx.Tasks.AnyTier() || ctx.Start.resume) return true;
  std::vector<ChartCollision> collisions;
  std::string error;
  if (!FindChartCollisions(ctx, &collisions, &error)) {
    // The merge meets the same failure and stops on it.
    ctx.WriteLog("*** " + error, nullptr);
    return true;
  }
  if (collisions.empty()) return true;
  std::string first;
  for (size_t i = 0; i < collisions.size(); ++i) {
    ctx.WriteLog("*** CHART NUMBER CARRIED TWICE : " + EscapeControlChars(DescribeCollision(collisions[i])), nullptr);
    if (i < kCollisionsAsked) first += (first.empty() ? "" : ", ") + collisions[i].number;
  }
  if (collisions.size() > kCollisionsAsked) first += " and " + std::to_string(collisions.size() - kCollisionsAsked) + " more";
  const std::string count = collisions.size() == 1 ? "1 chart number would" : std::to_string(collisions.size()) +
                                                                                " chart numbers would";
  return AskAndLog(ctx, "ChartNumbersTwice",
                   count + " be carried twice in INTO under ChartMode " + std::to_string(ctx.ChartMode) + ": " +
                       EscapeControlChars(first) + ". Continue?");
}

}  // namespace

std::array<long, 3> ReadUnitSettings(GenDB* db) {
  long field01 = 0;
  long field02 = 0;
  std::string field10;
  if (db && db->dbOpenQuery(db->Prefixed("SELECT vxst_int_field01 FROM %sVXSET WHERE VXST_ID = 1"), cursor::kChairs)) {
    if (db->dbFetch(Fetch::First, cursor::kChairs) == 0) field01 = static_cast<long>(db->dbGetLong(1, cursor::kChairs));
    db->dbCloseQuery(cursor::kChairs);
  }
  if (db && db->dbOpenQuery(db->Prefixed("SELECT vxst_int_field02,vxst_a51_field10 FROM %sVXSET WHERE VXST_ID = 2"),
                            cursor::kChairs)) {
    if (db->dbFetch(Fetch::First, cursor::kChairs) == 0) {
      field02 = static_cast<long>(db->dbGetLong(1, cursor::kChairs));
      field10 = db->dbGetString(2, kTextSize, cursor::kChairs);
    }
    db->dbCloseQuery(cursor::kChairs);
  }
  return {field01, field02 == 0 ? 10 : field02, ParseLeadingLong(field10)};
}

bool PreMergeChecks(MergeContext& ctx) {
  if (!ChartNumbersAccepted(ctx)) return false;
  if (!ctx.Tasks.Chosen(Task::Tier2)) return true;

  if (!FolderThereOrAccepted(ctx, "FromDocumentDir", ctx.FromDocumentDir)) return false;
  if (!FolderThereOrAccepted(ctx, "FromPhotoDir", FromPhotoDir(ctx))) return false;
  if (!FolderThereOrAccepted(ctx, "IntoPhotoDir", IntoPhotoDir(ctx))) return false;

  if (ctx.ApptAddBooked != 'Y') return true;

  ctx.FromUnits = ReadUnitSettings(ctx.FromDb);
  ctx.IntoUnits = ReadUnitSettings(ctx.IntoDb);
  if (ctx.FromUnits != ctx.IntoUnits &&
      !AskAndLog(ctx, "UnitSizes",
                 std::string("Unit sizes are different between the FROM and TO databases. ") + kBookedQuestion)) {
    ctx.ApptAddBooked = 'N';
  }

  const std::string missing = MissingChairs(ctx);
  if (!missing.empty() &&
      !AskAndLog(ctx, "MissingChairs", "Chairs are missing: " + missing + "\n" + kBookedQuestion)) {
    ctx.ApptAddBooked = 'N';
  }
  return true;
}

}  // namespace tessel
