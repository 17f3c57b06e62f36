#pragma once
// The scratch side of a preview: a copy of INTO and of INTO's practice
// settings file, over which a merge context runs every chosen task without
// touching INTO. SQLite: INTO copied with the online backup API into a
// temporary folder; the server: a session of its own whose temporary copies
// of the practice's tables hide the tables themselves
// (OpenScratchCopy). Everything is removed again with this object (on the
// server with the session, also when the program is killed).

#include <memory>
#include <string>

#include "app/application.h"
#include "context/merge_context.h"
#include "platform/util/settings_file.h"

namespace tessel {

class PreviewScratch {
 public:
  PreviewScratch() = default;
  ~PreviewScratch();
  PreviewScratch(const PreviewScratch&) = delete;
  PreviewScratch& operator=(const PreviewScratch&) = delete;

  // Makes the copies of the application's INTO. False with *error when a
  // copy cannot be made (no room in the temporary folder, a server that
  // refuses temporary tables...).
  [[nodiscard]] bool Make(Application& app, std::string* error);

  // The parts of a merge context over the copies, with FROM and `op` as the
  // application has them.
  MergeContextParts Parts(Application& app, Operator& op);

  // Where the copies are, for the run log.
  const std::string& Where() const { return where_; }

 private:
  std::string folder_;  // the temporary folder ("" on the server before Make)
  std::string where_;
  std::unique_ptr<GenDB> into_;
  SettingsFile intoSettings_;
  std::string intoSettingsPath_;
};

}  // namespace tessel
