#include "schema/practice_db.h"

#include <filesystem>
#include <vector>

#include "platform/db/cursors.h"
#include "platform/db/postgres_conn_info.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/sqlite_copy.h"
#include "platform/db/sqlite_engine.h"
#include "platform/records/kinds.h"
#include "platform/util/settings_file.h"
#include "platform/util/text.h"
#include "schema/schema.h"

namespace tessel {

namespace {

constexpr size_t kValueChars = 1024;

bool HasPassword(const std::string& connInfo) {
  // libpq keywords may be written with blanks around '='.
  const std::string upper = UpperAsciiAZ(connInfo);
  for (size_t at = upper.find("PASSWORD"); at != std::string::npos; at = upper.find("PASSWORD", at + 1)) {
    size_t i = at + 8;
    while (i < upper.size() && upper[i] == ' ') ++i;
    const bool wordStart = at == 0 || upper[at - 1] == ' ' || upper[at - 1] == '?' || upper[at - 1] == '&';
    if (wordStart && i < upper.size() && upper[i] == '=') return true;
  }
  // postgresql://user:secret@host/db carries its password in the user part.
  const size_t scheme = upper.find("://");
  if (scheme != std::string::npos && upper.rfind("POSTGRES", 0) == 0) {
    const size_t at = upper.find('@', scheme + 3);
    const size_t slash = upper.find('/', scheme + 3);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      return upper.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos;
    }
  }
  return false;
}

}  // namespace

bool ReadPracticeDbConfig(const SettingsFile& settings, const std::string& settingsPath, PracticeDbConfig* config,
                          std::string* error) {
  config->settingsPath = settingsPath;
  config->engine = settings.ReadString("DATABASE", "Engine", "", kValueChars);
  config->path = settings.ReadString("DATABASE", "Path", "", kValueChars);
  config->connInfo = settings.ReadString("DATABASE", "ConnInfo", "", kValueChars);
  config->prefix = settings.ReadString("DATABASE", "TablePrefix", "", kValueChars);
  const std::string where = settingsPath + ", [DATABASE]: ";
  if (config->engine.empty()) {
    *error = where + "Engine is not set (sqlite or postgresql)";
    return false;
  }
  if (!IsValidTablePrefix(config->prefix)) {
    *error = where + "TablePrefix may hold only letters, digits and '_'";
    return false;
  }
  if (EqualsIgnoreCaseAscii(config->engine, "sqlite")) {
    config->engine = "sqlite";
    if (config->path.empty()) {
      *error = where + "Path names no database file";
      return false;
    }
    return true;
  }
  if (EqualsIgnoreCaseAscii(config->engine, "postgresql")) {
    config->engine = "postgresql";
    if (config->connInfo.empty()) {
      *error = where + "ConnInfo names no database";
      return false;
    }
    bool password = HasPassword(config->connInfo);
#ifdef TESSEL_HAVE_LIBPQ
    // libpq's own reading also finds the forms a text search misses
    // (a tab before the keyword, a percent-encoded name in a URI).
    password = password || ConnInfoHasPassword(config->connInfo);
#endif
    if (password) {
      *error = where + "ConnInfo must not hold a password; put it in ~/.pgpass or the file named by PGPASSFILE";
      return false;
    }
    return true;
  }
  *error = where + "Engine=" + config->engine + " is not a known engine (sqlite or postgresql)";
  return false;
}

std::string PracticeDbFile(const PracticeDbConfig& config) {
  std::filesystem::path path(config.path);
  if (path.is_relative()) path = std::filesystem::path(config.settingsPath).parent_path() / path;
  return path.lexically_normal().string();
}

std::unique_ptr<GenDB> OpenPracticeDb(const PracticeDbConfig& config, bool readOnly, std::string* error) {
  std::unique_ptr<GenDB> db;
  if (config.engine == "sqlite") {
    db = SqliteDb::Open(PracticeDbFile(config), config.prefix, readOnly, error);
#ifdef TESSEL_HAVE_LIBPQ
  } else if (config.engine == "postgresql") {
    db = PostgresDb::Open(config.connInfo, config.prefix, readOnly, error);
#endif
  } else {
    *error = config.settingsPath + ": the " + config.engine + " engine is not available in this build";
  }
  if (!db) return nullptr;
  if (!VerifyPracticeSchema(*db, error)) return nullptr;
  return db;
}

std::unique_ptr<GenDB> OpenScratchCopy(const PracticeDbConfig& config, const std::string& scratchFile,
                                       std::string* error) {
  if (config.engine == "sqlite") {
    if (!CopySqliteDatabase(PracticeDbFile(config), scratchFile, error)) return nullptr;
    PracticeDbConfig copy = config;
    copy.path = scratchFile;
    return OpenPracticeDb(copy, false, error);
  }
#ifdef TESSEL_HAVE_LIBPQ
  if (config.engine == "postgresql") {
    std::unique_ptr<PostgresDb> db = PostgresDb::Open(config.connInfo, config.prefix, false, error);
    if (!db) return nullptr;
    if (!VerifyPracticeSchema(*db, error)) return nullptr;
    std::vector<std::string> copies;
    std::vector<std::string> creates;
    bool programTablesThere = true;
    for (const TableDesc& table : AllTables()) {
      const std::string name = config.prefix + table.name;
      if (IsProgramTable(table.kind)) {
        const bool there = db->dbOpenQuery("SELECT 1 FROM " + name + " WHERE 1 = 0", cursor::kSchema);
        db->dbCloseQuery(cursor::kSchema);
        programTablesThere = programTablesThere && there;
        if (!there) continue;
      }
      copies.push_back(name);
    }
    // Without all of its own tables the program makes them afresh, empty.
    if (!programTablesThere) {
      std::erase_if(copies, [&](const std::string& name) {
        for (const TableDesc& table : AllTables()) {
          if (IsProgramTable(table.kind) && name == config.prefix + table.name) return true;
        }
        return false;
      });
      creates = TemporaryProgramTableStatements(Dialect::Postgres, config.prefix);
    }
    if (!db->MakeScratchCopy(copies, creates)) {
      *error = db->LastError();
      return nullptr;
    }
    return db;
  }
#endif
  *error = config.settingsPath + ": the " + config.engine + " engine is not available in this build";
  return nullptr;
}

std::unique_ptr<GenDB> CreatePracticeDb(const PracticeDbConfig& config, std::string* error) {
  std::unique_ptr<GenDB> db;
  if (config.engine == "sqlite") {
    db = SqliteDb::Create(PracticeDbFile(config), config.prefix, error);
#ifdef TESSEL_HAVE_LIBPQ
  } else if (config.engine == "postgresql") {
    // The database itself exists on the server; the practice's tables are
    // made in it (and the creation fails when they are there already).
    db = PostgresDb::Open(config.connInfo, config.prefix, false, error);
#endif
  } else {
    *error = config.settingsPath + ": the " + config.engine + " engine is not available in this build";
  }
  if (!db) return nullptr;
  if (!CreatePracticeSchema(*db, error)) return nullptr;
  return db;
}

}  // namespace tessel
