#pragma once
// The main window: an empty 450 x 200 frame, centred on the primary screen and
// painted in the desktop colour, that owns the run (TesselWindow). Once shown
// it posts itself the run; after one run it closes, and the program ends.

#include <QEvent>
#include <QWidget>
#include <memory>

#include "app/application.h"
#include "app/gui/gui_operator.h"
#include "app/tessel_window.h"

namespace tessel {

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  // The event that starts the run, posted when the window is first shown.
  static constexpr QEvent::Type kRunTasksEvent = static_cast<QEvent::Type>(QEvent::User + 10);

  MainWindow(Application& app, GuiOperator& op, const TaskEntryPoints& tasks = BuiltTasks());
  ~MainWindow() override;

  TesselWindow& Core() { return *core_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunTasks();
  void CloseWhenDone();

  GuiOperator& op_;
  std::unique_ptr<TesselWindow> core_;
  bool runPosted_ = false;
};

}  // namespace tessel
