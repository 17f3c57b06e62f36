/*
 * Takes the folder lock first and INTO's second, and gives the first back when the second is
 * refused, so a failed Acquire keeps neither.
 */
#include "app/run_locks.h"

#include <string>

namespace tessel {

bool RunLocks::Acquire(Application& app, Operator& op) {
  std::string error;
  if (!folder_.Acquire(app.WorkDir(), &error)) {
    op.Fail(error, "");
    return false;
  }
  // INTO must be connected by now.
  GenDB& into = *app.GetDb();
  switch (into.LockPractice()) {
    case GenDB::PracticeLock::Taken:
      return true;
    case GenDB::PracticeLock::HeldElsewhere:
      op.Fail("Tessel cannot start: " + into.LastError() + ". Try again when that run has finished.", "");
      break;
    case GenDB::PracticeLock::Failed:
      op.Fail("Cannot lock INTO for this run: " + into.LastError(), "");
      break;
  }
  folder_.Release();
  return false;
}

}  // namespace tessel
