/*
 * Sets up a disposable INTO and hands it out as merge context parts. Make must succeed before
 * Parts is used, since the scratch connection is null until then. The parts hold raw pointers into
 * this object, so it must outlive whatever uses them.
 */
#include "app/preview.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "platform/util/paths.h"

namespace tessel {

namespace fs = std::filesystem;

PreviewScratch::~PreviewScratch() {
  // The connection goes before its folder, so that no database file is still open when the folder
  // is removed.
  into_.reset();
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
}

bool PreviewScratch::Make(Application& app, std::string* error) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  std::string pattern = ((ec ? fs::path("/tmp") : temp) / "tessel-preview-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder for the scratch copy of INTO in " + pattern;
    return false;
  }
  // Recorded before anything is copied in, so the destructor removes the folder even when a later
  // step fails.
  folder_ = pattern;

  // The practice settings file too: new chart sites go into its copy.
  intoSettingsPath_ = JoinPath(folder_, kIntoSettingsName);
  if (!CopyFileNew(app.IntoDbMgr().SettingsPath(), intoSettingsPath_, error) ||
      !intoSettings_.Load(intoSettingsPath_, error)) {
    return false;
  }
  PracticeDbConfig config = app.IntoDbMgr().Config();
  // A relative Path still names the practice's own file.
  if (config.engine == "sqlite") config.path = PracticeDbFile(config);
  // Only the file name is kept: /data/into.db becomes into.db inside the scratch folder.
  const std::string scratchFile = JoinPath(folder_, fs::path(config.path).filename().string());
  into_ = OpenScratchCopy(config, scratchFile, error);
  if (!into_) return false;
  where_ = config.engine == "sqlite" ? scratchFile : "temporary tables of a session of its own on " + into_->Location();
  return true;
}

MergeContextParts PreviewScratch::Parts(Application& app, Operator& op) {
  MergeContextParts parts;
  parts.into = into_.get();
  parts.from = app.FromDbMgr().GetDb();
  parts.intoPracticeSettings = &intoSettings_;
  parts.fromPracticeSettings = &app.FromDbMgr().Settings();
  parts.intoPracticeSettingsPath = intoSettingsPath_;
  parts.op = &op;
  return parts;
}

}  // namespace tessel
