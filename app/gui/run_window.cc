#include "app/gui/run_window.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/gui/gui_operator.h"
#include "app/gui/gui_resources.h"
#include "app/gui/main_window.h"
#include "app/gui/single_instance.h"
#include "app/run_locks.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

constexpr const char* kNoDisplay =
    "tessel: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY names one that can "
    "be opened).\n"
    "Start tessel from the desktop, or run it without a window: tessel --batch --tasks LIST (see tessel --help).\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt ends the program (abort) when its platform cannot start, e.g. a display
// that is named but cannot be opened; while the application starts, that
// ends it with the same message and exit code as no display at all.
void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int RunWindow(int argc, char** argv) {
  // A chosen platform (offscreen, vnc...) needs no display of ours.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  const QtMessageHandler previous = qInstallMessageHandler(OnStartMessage);
  QApplication qapp(argc, argv);
  qInstallMessageHandler(previous);
  InitGuiResources();
  QApplication::setWindowIcon(AppIcon());
  return RunWindowFace(SingleInstance::DefaultServerName(), DbDirectory(), WorkingDirectory());
}

int RunWindowFace(const QString& instanceName, const std::string& dbDirectory, const std::string& workDir) {
  SingleInstance instance(instanceName);
  if (instance.AskRunningCopyToRaise()) return 0;

  GuiOperator op;
  Application app(dbDirectory, workDir);
  // The tasks are chosen only in the window: a FROM that is gone (retired
  // after its merge) still lets the check alone run, and any other task is
  // refused then with the reason (TesselWindow::RunTasks).
  if (!app.StartCheck(op, /*fromMayBeGone=*/true)) return 0;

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
