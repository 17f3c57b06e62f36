#pragma once
// The database manager: one practice database opened through the practice
// settings file that describes it (clinora.ini for INTO, clinora2.ini for
// FROM, both in the practice database directory). It owns the loaded settings
// file, which the program also reads for [SYSTEM] and [CHARTING], and the
// connection.

#include <memory>
#include <string>

#include "platform/db/gen_db.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"

namespace tessel {

constexpr const char* kIntoSettingsName = "clinora.ini";
constexpr const char* kFromSettingsName = "clinora2.ini";

class DbManager {
 public:
  // A manager for the practice described by the settings file at
  // `settingsPath`; nothing is read before DBM_InitDB.
  DbManager(std::string settingsPath, bool readOnly);
  DbManager(const DbManager&) = delete;
  DbManager& operator=(const DbManager&) = delete;

  // Loads the settings file, reads its [DATABASE] section and opens the
  // database (read-only for FROM), checking its schema. True when GetDb() is
  // ready; false with *error naming the file and the problem, and no
  // connection.
  [[nodiscard]] bool DBM_InitDB(std::string* error);

  // The connection, or null before a successful DBM_InitDB.
  GenDB* GetDb() const { return db_.get(); }
  // The practice settings file as loaded by DBM_InitDB.
  SettingsFile& Settings() { return settings_; }
  const SettingsFile& Settings() const { return settings_; }
  const std::string& SettingsPath() const { return settingsPath_; }
  // The [DATABASE] values read by DBM_InitDB.
  const PracticeDbConfig& Config() const { return config_; }
  bool ReadOnly() const { return readOnly_; }

 private:
  std::string settingsPath_;
  bool readOnly_;
  SettingsFile settings_;
  PracticeDbConfig config_;
  std::unique_ptr<GenDB> db_;
};

// The INTO manager: clinora.ini in `dbDirectory`, opened for writing.
std::unique_ptr<DbManager> MakeIntoDbManager(const std::string& dbDirectory);
// The FROM manager: the same manager pointed at clinora2.ini in
// `dbDirectory`, opened read-only.
std::unique_ptr<DbManager> MakeFromDbManager(const std::string& dbDirectory);

}  // namespace tessel
