#pragma once
// Opening and creating the practice database that a practice settings file
// (clinora.ini, clinora2.ini) describes:
//
//   [DATABASE]
//   Engine=sqlite | postgresql
//   Path=into.db           sqlite: the file, relative to the settings file's folder
//   ConnInfo=...           postgresql: a libpq connection string without password
//   TablePrefix=           put before every table name

#include <memory>
#include <string>

#include "platform/db/gen_db.h"

namespace tessel {

class SettingsFile;

struct PracticeDbConfig {
  std::string settingsPath;  // the file the values came from, for messages
  std::string engine;        // "sqlite" or "postgresql"
  std::string path;          // sqlite: absolute or relative to the settings folder
  std::string connInfo;      // postgresql
  std::string prefix;
};

// Reads [DATABASE] of a loaded practice settings file. False with *error
// (naming the file and the key) when the engine is missing or unknown, the
// database is not named, the prefix has characters other than letters, digits
// and '_', or the connection string carries a password.
[[nodiscard]] bool ReadPracticeDbConfig(const SettingsFile& settings, const std::string& settingsPath,
                                        PracticeDbConfig* config, std::string* error);

// The full path of a sqlite practice's file.
std::string PracticeDbFile(const PracticeDbConfig& config);

// Opens the database and checks that it has every table and column the
// program uses. Null with *error when it cannot be opened or lacks a part.
std::unique_ptr<GenDB> OpenPracticeDb(const PracticeDbConfig& config, bool readOnly, std::string* error);

// A scratch copy of the practice for a preview, opened for writing: no write
// to it reaches the practice. SQLite: the file copied with the online backup
// API into `scratchFile` (which must not exist; the caller removes it).
// PostgreSQL: a session of its own in which temporary copies of every table
// hide the practice's (PostgresDb::MakeScratchCopy); `scratchFile` is not
// used. Null with *error when no copy can be made.
std::unique_ptr<GenDB> OpenScratchCopy(const PracticeDbConfig& config, const std::string& scratchFile,
                                       std::string* error);

// Creates a new practice database with every table and index, empty.
std::unique_ptr<GenDB> CreatePracticeDb(const PracticeDbConfig& config, std::string* error);

}  // namespace tessel
