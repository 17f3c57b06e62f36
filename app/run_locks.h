#pragma once
// The locks a run holds from start-up to its end, so that two runs never
// write one INTO or one working folder at once:
// - the working folder's (WorkFolderLock): its run log, chart-number file and
//   duplicate report;
// - INTO's own (GenDB::LockPractice): found by every run that names the same
//   practice, from whatever folder or machine it starts.

#include "app/application.h"
#include "app/work_folder_lock.h"
#include "context/operator.h"

namespace tessel {

class RunLocks {
 public:
  // Takes both locks without waiting, after a successful StartCheck. False
  // after telling `op` (Fail) which one another run holds, naming the
  // working folder or the practice, or why a lock could not be taken.
  [[nodiscard]] bool Acquire(Application& app, Operator& op);

 private:
  // INTO's lock lives with the INTO connection.
  WorkFolderLock folder_;
};

}  // namespace tessel
