#include "app/gui/run_window.h"

#include <QApplication>

#include "app/application.h"
#include "app/gui/gui_operator.h"
#include "app/gui/gui_resources.h"
#include "app/gui/main_window.h"
#include "app/gui/single_instance.h"
#include "app/run_locks.h"
#include "platform/util/paths.h"

namespace tessel {

int RunWindow(int argc, char** argv) {
  QApplication qapp(argc, argv);
  InitGuiResources();
  QApplication::setWindowIcon(AppIcon());
  return RunWindowFace(SingleInstance::DefaultServerName(), DbDirectory(), WorkingDirectory());
}

int RunWindowFace(const QString& instanceName, const std::string& dbDirectory, const std::string& workDir) {
  SingleInstance instance(instanceName);
  if (instance.AskRunningCopyToRaise()) return 0;

  GuiOperator op;
  Application app(dbDirectory, workDir);
  if (!app.StartCheck(op)) return 0;

  // The same locks as a batch run's: a window and a batch run never write
  // one INTO at once.
  RunLocks locks;
  if (!locks.Acquire(app, op)) return 0;

  (void)instance.Listen();
  MainWindow window(app, op);
  instance.SetWindow(&window);
  window.show();
  QApplication::exec();
  return 0;
}

}  // namespace tessel
