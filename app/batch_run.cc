#include "app/batch_run.h"

#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "app/application.h"
#include "app/batch_operator.h"
#include "app/run_locks.h"
#include "app/task_entry_points.h"
#include "app/tessel_window.h"
#include "platform/util/text.h"
#include "resources/strings.h"

namespace tessel {

namespace {

}  // namespace

void ArmTestSignalFromEnvironment(GenDB& into) {
  const char* value = std::getenv("TESSEL_TEST_KILL");
  if (!value) return;
  const std::string_view plan(value);
  const size_t colon = plan.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view rest = plan.substr(colon + 1);
  const int signal = rest.ends_with(":INT") ? SIGINT : rest.ends_with(":STOP") ? SIGSTOP : SIGKILL;
  into.ArmTestSignal(ParseLeadingLong(plan.substr(0, colon)), ParseLeadingLong(rest), signal);
}

namespace {

// While the tasks run, Ctrl-C (SIGINT) is the window's Cancel button: it is
// held back, and the meters find it pending (BatchMeter::Cancelled), so the
// task ends where the window's Cancel would end it. Afterwards a pending
// SIGINT is taken away, so that the run still ends with its exit code.
class InterruptAsCancel {
 public:
  InterruptAsCancel() {
    sigemptyset(&interrupt_);
    sigaddset(&interrupt_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt_, &before_);
  }
  ~InterruptAsCancel() {
    const timespec now{};
    while (sigtimedwait(&interrupt_, nullptr, &now) == SIGINT) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  InterruptAsCancel(const InterruptAsCancel&) = delete;
  InterruptAsCancel& operator=(const InterruptAsCancel&) = delete;

 private:
  sigset_t interrupt_;
  sigset_t before_;
};

int ExitCode(TaskOutcome outcome) {
  switch (outcome) {
    case TaskOutcome::Completed:
      return kExitCompleted;
    case TaskOutcome::Cancelled:
      return kExitCancelled;
    case TaskOutcome::Unsound:
      return kExitUnsound;
    case TaskOutcome::Stopped:
      return kExitStopped;
  }
  return kExitStopped;
}

}  // namespace

int RunBatch(const BatchSetup& setup) {
  const std::string notBuilt = TaskNotBuilt(setup.tasks);
  if (!notBuilt.empty()) {
    std::fprintf(setup.err, "tessel: the task '%s' is not built into this version of Tessel\n", notBuilt.c_str());
    return kExitUsage;
  }

  BatchOperator op(setup.tasks, setup.yes, setup.out, setup.err, setup.errIsTerminal);
  Application app(setup.dbDirectory, setup.workDir);
  // The verify task alone checks what it can of a FROM that is gone.
  if (!app.StartCheck(op, setup.tasks.VerifyAlone())) return kExitStartFailed;

  RunLocks locks;
  if (!locks.Acquire(app, op)) return kExitStartFailed;
  ArmTestSignalFromEnvironment(*app.GetDb());

  TesselWindow window(app, op, std::string(LoadString(kStrAppTitle)), app.WorkDir());
  window.SetStartAnswers(setup.start);
  {
    const InterruptAsCancel interrupt;
    window.RunTasks();
  }
  // What the run cost in statements and server round trips (an engine that
  // does not count them, SQLite, prints nothing), for the benchmarks.
  for (const auto& [side, db] : {std::pair{"INTO", app.GetDb()}, std::pair{"FROM", app.FromDbMgr().GetDb()}}) {
    if (db && db->RoundTripCount() > 0) {
      std::fprintf(setup.err, "Database traffic %s: %ld statements, %ld round trips\n", side, db->StatementCount(),
                   db->RoundTripCount());
    }
  }
  if (window.StartRefused()) return kExitStartFailed;
  return ExitCode(window.Outcome());
}

}  // namespace tessel
