#include "app/settings_reader.h"

#include <algorithm>
#include <string>

#include "context/code_maps.h"
#include "context/preview.h"
#include "merge/account_query.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr const char* kSection = "TESSEL";
constexpr size_t kPathChars = 259;
constexpr size_t kTextChars = 63;  // a 64-character buffer
constexpr const char* kAttachments = "Attachments 2.0";

// The first character of a text key: the default's when the key is absent,
// '\0' (no) when it is present and empty.
char ReadFirstChar(const SettingsFile& ini, const char* key, const char* def) {
  const std::string value = ini.ReadString(kSection, key, def, kTextChars);
  return value.empty() ? '\0' : value[0];
}

int ReadInt(const SettingsFile& ini, const char* key, long def) {
  return static_cast<int>(ini.ReadLong(kSection, key, def));
}

// [SYSTEM] DocumentDir of a practice settings file, terminated, or `fallback`
// when it is empty.
std::string DocumentDir(const SettingsFile& practice, const std::string& fallback) {
  const std::string value = practice.ReadString("SYSTEM", "DocumentDir", "", kPathChars);
  return value.empty() ? fallback : TerminatedFolder(value);
}

// One run-log line for every line of `file` that gives no setting, so that
// whoever wonders why a setting had no effect finds it.
void LogSkippedLines(const MergeContext& ctx, const SettingsFile& file) {
  for (const std::string& skipped : file.SkippedLines()) {
    ctx.WriteLog("SKIPPED " + file.path() + ", " + skipped, nullptr);
  }
}

}  // namespace

std::string TerminatedFolder(std::string_view folder) {
  std::string result(folder);
  // Values written on Windows separate folders with backslashes.
  std::replace(result.begin(), result.end(), '\\', '/');
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string RunLogPath(const std::string& workDir, long date) {
  return JoinPath(JoinPath(workDir, "TesselLogs"), "Tessel-" + std::to_string(date) + ".log");
}

bool ReadSettings(MergeContext& ctx, const std::string& dbDirectory) {
  ctx.MergeFromDir.clear();
  ctx.LogPath.clear();
  ctx.DbDirectory.clear();
  ctx.FromDocumentDir.clear();
  ctx.CurPatient.Clear();
  ctx.CurAccount.Clear();

  SettingsFile ini;
  std::string error;
  const bool loaded = ini.Load(ctx.IniPath, &error);

  ctx.DbDirectory = dbDirectory;
  ctx.MergeFromDir = TerminatedFolder(ini.ReadString(kSection, "MergeFromDir", "", kPathChars));

  const std::string fromDefault = ctx.MergeFromDir + "data/" + kAttachments + "/";
  ctx.FromDocumentDir = ctx.FromPracticeSettings ? DocumentDir(*ctx.FromPracticeSettings, fromDefault) : fromDefault;

  const long today = ldate_today();
  ctx.Logging = ReadInt(ini, "Logging", 1);
  ctx.Debug = ReadInt(ini, "Debug", 0);
  ctx.AddAlerts = ReadInt(ini, "AddAlerts", 0) == 1;
  ctx.ChartMode = ReadInt(ini, "ChartMode", 1);
  ctx.ChartSuffix = ReadFirstChar(ini, "ChartSuffix", "A");
  ctx.ApptStatus = ReadFirstChar(ini, "ApptStatus", "X");
  ctx.ApptAddBooked = ReadFirstChar(ini, "ApptAddBooked", "N");
  ctx.ApptBookedDate = ParseLeadingLong(ini.ReadString(kSection, "ApptBookedDate", std::to_string(today), kTextChars));
  ctx.MergePatients = ReadFirstChar(ini, "MergePatients", "N");
  ctx.CheckAccuracy = ReadInt(ini, "CheckAccuracy", 0);
  ctx.MergeInsurance = ReadFirstChar(ini, "MergeInsurance", "N");
  ctx.AddPolicy = ReadFirstChar(ini, "AddPolicy", "N");
  ctx.KeepFamily = ReadFirstChar(ini, "KeepFamily", "N");
  ctx.Threshold = ParseLeadingLong(ini.ReadString(kSection, "Threshold", "5", kTextChars));
  ctx.BackupInto = ReadFirstChar(ini, "BackupInto", "Y") == 'Y';

  // The INTO practice settings are read afresh, so a change made since start
  // is seen on the next read.
  // A file that cannot be read leaves the object empty: the default applies.
  SettingsFile intoPractice;
  (void)intoPractice.Load(ctx.IntoPracticeSettingsPath, &error);
  ctx.IntoDocumentDir = DocumentDir(intoPractice, JoinPath(dbDirectory, std::string(kAttachments) + "/"));

  if (ctx.Logging > 0 || ctx.Debug >= 1) {
    const std::string folder = JoinPath(ctx.WorkDir, "TesselLogs");
    // A folder that cannot be made loses the log lines; the run goes on.
    if (!DirExists(folder)) (void)MakeDir(folder);
    ctx.LogPath = OutputFileName(ctx, RunLogPath(ctx.WorkDir, today));
  }
  ctx.Log.Configure(ctx.LogPath, ctx.Logging, ctx.Debug);
  LogSkippedLines(ctx, ini);
  LogSkippedLines(ctx, intoPractice);
  if (ctx.FromPracticeSettings) LogSkippedLines(ctx, *ctx.FromPracticeSettings);

  LoadProdMap(ctx);
  LoadChairMap(ctx);
  LoadSites(ctx);
  return loaded;
}

std::vector<std::string> SettingsOutOfRange(const MergeContext& ctx) {
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& key, long value, const std::string& effect) {
    warnings.push_back("TESSEL.ini [TESSEL] " + key + "=" + std::to_string(value) + " " + effect);
  };
  if (ctx.ChartMode < 0 || ctx.ChartMode > 2) {
    warn("ChartMode", ctx.ChartMode,
         "is not 0, 1 or 2: the moved patients keep their FROM chart numbers unchanged, as with 2.");
  }
  if (ctx.Threshold < 0) {
    warn("Threshold", ctx.Threshold, "is below 0: no FROM patient can match an INTO patient by name.");
  }
  if (!IsValidLDate(ctx.ApptBookedDate)) {
    warn("ApptBookedDate", ctx.ApptBookedDate,
         "is not a date (YYYYMMDD): booked appointments are compared with it as a number; only those dated after "
         "it are added.");
  }
  const long accId = ReadAccId(ctx.IniPath);
  if (accId < 0) warn("AccId", accId, "is below 0: every active account is merged, as with 0.");
  return warnings;
}

}  // namespace tessel
