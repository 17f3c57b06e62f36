#include "app/batch_run.h"

#include "app/application.h"
#include "app/batch_operator.h"
#include "app/tessel_window.h"
#include "app/work_folder_lock.h"
#include "resources/strings.h"

namespace tessel {

int RunBatch(const BatchSetup& setup) {
  BatchOperator op(setup.tasks, setup.yes, setup.out, setup.err, setup.errIsTerminal);
  Application app(setup.dbDirectory, setup.workDir);
  if (!app.StartCheck(op)) return 1;

  WorkFolderLock lock;
  std::string error;
  if (!lock.Acquire(app.WorkDir(), &error)) {
    op.Fail(error, "");
    return 1;
  }

  TesselWindow window(app, op, std::string(LoadString(kStrAppTitle)), app.WorkDir());
  window.RunTasks();
  return 0;
}

}  // namespace tessel
