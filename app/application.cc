/*
 * Turns the two directories into absolute paths, creates the INTO and FROM database managers on
 * the practice directory, and decides whether a run may begin. The constructor creates the
 * managers; the connections are opened by StartCheck, so code that needs them has to call it first
 * and stop on false. Problems go to the Operator passed in, except those of a FROM that may be
 * gone, which are kept in fromGone_ for the caller to ask about.
 */
#include "app/application.h"

#include <filesystem>
#include <system_error>

#include "platform/db/postgres_conn_info.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "resources/strings.h"

namespace tessel {

namespace {

// The error_code overload does not throw; on failure the path is used as given. lexically_normal
// works on the text alone and follows no links: "/data/./x/../db" becomes "/data/db".
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Normalising keeps a separator at the end, so it is taken off here: "/data/" becomes "/data". The
// size test leaves the root "/" whole.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// True when both settings files name one practice: the same tables of the
// same database (two prefixes in one database are two practices). Merging a
// practice into itself would duplicate every patient.
bool SameDatabase(const DbManager& into, const DbManager& from) {
  const PracticeDbConfig& a = into.Config();
  const PracticeDbConfig& b = from.Config();
  if (a.engine != b.engine || a.prefix != b.prefix) return false;
#ifdef TESSEL_HAVE_LIBPQ
  if (a.engine == "postgresql") return ConnInfoSameDatabase(a.connInfo, b.connInfo);
#else
  if (a.engine == "postgresql") return a.connInfo == b.connInfo;
#endif
  // The files themselves are compared, so two spellings of a path, or a link to the same file,
  // count as one database. An error gives false.
  std::error_code ec;
  return std::filesystem::equivalent(PracticeDbFile(a), PracticeDbFile(b), ec);
}

// The practice system's own text, and what went wrong as its detail.
Application::StartFailure DbManagerFailure(const std::string& detail) {
  return {std::string(LoadString(kStrDbManagerFailed)), std::string(LoadString(kStrAppTitle)), detail};
}

void Fail(Operator& op, const Application::StartFailure& failure) {
  op.Fail(failure.message, failure.caption, failure.detail);
}

void FailDbManager(Operator& op, const std::string& detail) { Fail(op, DbManagerFailure(detail)); }

}  // namespace

// The managers are built from dbDirectory_, not from the argument, which works because the class
// declares dbDirectory_ before them: members are initialised in that order.
Application::Application(std::string dbDirectory, std::string workDir)
    : dbDirectory_(WithoutTrailingSeparator(Absolute(dbDirectory))),
      workDir_(WithoutTrailingSeparator(Absolute(workDir))),
      intoDbMgr_(MakeIntoDbManager(dbDirectory_)),
      fromDbMgr_(MakeFromDbManager(dbDirectory_)) {}

std::string Application::PracticeSettingsHint() const {
  return "The practice settings (clinora.ini for INTO, clinora2.ini for FROM) are read from the practice database "
         "directory " + dbDirectory_ + ": the folder CLINORA_DBDIR names, or, when it is not set, the working folder "
         "(the folder tessel is started in, " + workDir_ + ").";
}

std::string Application::MergeSettingsHint() const {
  return "The merge settings are read from TESSEL.ini in the working folder, the folder tessel is started in (" +
         workDir_ + "). Start tessel in the folder that holds TESSEL.ini; tessel-sample DIR writes a ready folder "
         "to try.";
}

bool Application::StartCheck(Operator& op, bool fromMayBeGone) {
  // A second call must not show the reason an earlier one left.
  fromGone_.reset();
  const std::string iniPath = JoinPath(workDir_, "TESSEL.ini");
  const bool fromSettings = FileExists(fromDbMgr_->SettingsPath());
  const auto notFound = [&](const std::string& path) {
    return StartFailure{"File NOT FOUND: " + path, "", path == iniPath ? MergeSettingsHint() : PracticeSettingsHint()};
  };
  for (const std::string& path : {intoDbMgr_->SettingsPath(), fromDbMgr_->SettingsPath(), iniPath}) {
    // The missing FROM is noted, but the loop goes on, so that a missing TESSEL.ini is still
    // reported.
    if (fromMayBeGone && !fromSettings && path == fromDbMgr_->SettingsPath()) {
      fromGone_ = notFound(path);
      continue;
    }
    if (!FileExists(path)) {
      Fail(op, notFound(path));
      return false;
    }
  }
  // TESSEL.ini is read again for every settings read; a file that cannot be
  // read or is no text file is refused here, before anything is written.
  SettingsFile ini;
  std::string error;
  if (!ini.Load(iniPath, &error)) {
    op.Fail(error, "");
    return false;
  }
  if (!intoDbMgr_->DBM_InitDB(&error)) {
    FailDbManager(op, error);
    return false;
  }
  // Without its settings file FROM cannot be opened or compared with INTO, so the check ends here
  // with INTO alone.
  if (fromMayBeGone && !fromSettings) return true;
  if (fromMayBeGone && !fromDbMgr_->DBM_InitDB(&error)) {
    fromGone_ = DbManagerFailure(error);
    return true;
  }
  // Where FROM may be gone, the step above has already opened it, and the GetDb() test keeps it
  // from being opened twice. In the ordinary case it is opened here.
  if (!fromDbMgr_->GetDb() && !fromDbMgr_->DBM_InitDB(&error)) {
    FailDbManager(op, error);
    return false;
  }
  // This comes after both managers are open: the message takes the location from INTO's
  // connection.
  if (SameDatabase(*intoDbMgr_, *fromDbMgr_)) {
    FailDbManager(op, intoDbMgr_->SettingsPath() + " and " + fromDbMgr_->SettingsPath() +
                          " name the same database (" + intoDbMgr_->GetDb()->Location() + ")");
    return false;
  }
  return true;
}

}  // namespace tessel
