#include "schema/db_manager.h"

#include "platform/util/paths.h"

namespace tessel {

DbManager::DbManager(std::string settingsPath, bool readOnly)
    : settingsPath_(std::move(settingsPath)), readOnly_(readOnly) {}

bool DbManager::DBM_InitDB(std::string* error) {
  db_.reset();
  if (!settings_.Load(settingsPath_, error)) return false;
  if (!ReadPracticeDbConfig(settings_, settingsPath_, &config_, error)) return false;
  db_ = OpenPracticeDb(config_, readOnly_, error);
  if (!db_ && error->find(settingsPath_) == std::string::npos) *error = settingsPath_ + ": " + *error;
  return db_ != nullptr;
}

std::unique_ptr<DbManager> MakeIntoDbManager(const std::string& dbDirectory) {
  return std::make_unique<DbManager>(JoinPath(dbDirectory, kIntoSettingsName), false);
}

std::unique_ptr<DbManager> MakeFromDbManager(const std::string& dbDirectory) {
  return std::make_unique<DbManager>(JoinPath(dbDirectory, kFromSettingsName), true);
}

}  // namespace tessel
