#pragma once
// The application object: the two database managers (INTO through
// clinora.ini, FROM through clinora2.ini, both in the practice database
// directory) and the start-up check that must pass before any window or run.

#include <memory>
#include <optional>
#include <string>

#include "context/operator.h"
#include "schema/db_manager.h"

namespace tessel {

class Application {
 public:
  // `dbDirectory`: the practice database directory; `workDir`: the working
  // directory, where TESSEL.ini lies. Relative paths are made absolute.
  Application(std::string dbDirectory, std::string workDir);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Checks that clinora.ini, clinora2.ini and TESSEL.ini exist (in that
  // order), that TESSEL.ini can be read, and opens INTO and then FROM. True
  // when both databases are ready; false after telling `op` the one problem
  // found: the first missing file (with where it is looked for as the
  // detail), or, for a manager that failed, the practice system's own text
  // with the file and the reason as its detail.
  // Where `fromMayBeGone` (the verify task alone: a practice retired after
  // its merge), a FROM whose settings file is missing or whose database
  // cannot be opened is no failure: FromDbMgr().GetDb() then stays null,
  // and FromGone() holds what the check would have told.
  [[nodiscard]] bool StartCheck(Operator& op, bool fromMayBeGone = false);

  // What a start check tells the operator when it fails.
  struct StartFailure {
    std::string message;
    std::string caption;
    std::string detail;
  };
  // Why FROM could not be opened, when StartCheck let that pass.
  const std::optional<StartFailure>& FromGone() const { return fromGone_; }

  DbManager& IntoDbMgr() { return *intoDbMgr_; }
  DbManager& FromDbMgr() { return *fromDbMgr_; }
  // The INTO connection (null before a successful StartCheck).
  GenDB* GetDb() const { return intoDbMgr_->GetDb(); }

  const std::string& DbDirectory() const { return dbDirectory_; }
  const std::string& WorkDir() const { return workDir_; }

  // The practice system's chart-integration switch, set by the main window
  // from the INTO practice settings.
  void SetChartIntegration(bool on) { chartIntegration_ = on; }
  bool ChartIntegration() const { return chartIntegration_; }

 private:
  // Where a missing settings file is looked for, and how to point at another.
  std::string PracticeSettingsHint() const;
  std::string MergeSettingsHint() const;

  std::string dbDirectory_;
  std::string workDir_;
  std::unique_ptr<DbManager> intoDbMgr_;
  std::unique_ptr<DbManager> fromDbMgr_;
  bool chartIntegration_ = false;
  std::optional<StartFailure> fromGone_;
};

}  // namespace tessel
