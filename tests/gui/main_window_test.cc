// The main window over a real working folder: its size, place, colour and
// icon, and the one run it starts by itself once shown.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>

#include "app/dialogs/merge_dialog.h"
#include "app/gui/gui_resources.h"
#include "app/gui/main_window.h"
#include "app/settings_reader.h"
#include "platform/util/dates.h"
#include "tests/app/work_folder_fixture.h"
#include "tests/gui/qt_test_support.h"

namespace tessel {
namespace {

using test::ProcessUntil;
using test::TestApp;
using test::WhenShown;
using test::WorkFolder;

// Runs MainWindow over a working folder with the real tasks replaced by stubs, each writing a RAN
// line to the run log and reporting completion. A test reads the log afterwards to see which tasks
// ran. Each test of a run queues its answer to the MergeDialog, then starts the run by showing the
// window or sending it a timer event. After OK come the chosen tasks and then the report offer,
// which needs a queued answer of its own.
const TaskEntryPoints kLoggingTasks{
    .runMerge = [](MergeContext& ctx) {
      ctx.WriteLog("RAN merge", nullptr);
      return TaskOutcome::Completed;
    },
    .checkDuplicates = [](MergeContext& ctx) {
      ctx.WriteLog("RAN dups", nullptr);
      return TaskOutcome::Completed;
    },
    .runFix = [](MergeContext& ctx) {
      ctx.WriteLog("RAN fix", nullptr);
      return TaskOutcome::Completed;
    },
    .runFix2 = [](MergeContext& ctx) {
      ctx.WriteLog("RAN fix2", nullptr);
      return TaskOutcome::Completed;
    },
};

// Answers No to the offer of the run report at the end of a run; its text
// goes to *text.
void DeclineTheReport(QString* text) {
  // Must be queued before the run reaches its end. `text` is written from the timer, so it has to
  // outlive the box.
  WhenShown<QMessageBox>([text](QMessageBox* box) {
    *text = box->text();
    box->button(QMessageBox::No)->click();
  });
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Members are built before this body calls TestApp(), so none of them may create a widget in its
  // constructor. The check in the body is an EXPECT because an ASSERT cannot be used in a
  // constructor.
  MainWindowTest() : app_(folder_.Path(), folder_.Path()) {
    TestApp();
    InitGuiResources();
    EXPECT_TRUE(app_.StartCheck(op_));
  }
  // Reads the file again on each call, so call it after the run has ended.
  std::string Log() const { return test::ReadTextFile(RunLogPath(folder_.Path(), ldate_today())); }

  // Must stay declared ahead of app_, whose initialiser uses its path; it is also destroyed after
  // app_.
  WorkFolder folder_;
  GuiOperator op_;
  Application app_;
};

TEST_F(MainWindowTest, IsAFixedCentredWindowInTheDesktopColour) {
  MainWindow window(app_, op_, kLoggingTasks);
  EXPECT_EQ(window.windowTitle(), "Tessel");
  EXPECT_EQ(window.size(), QSize(450, 200));
  // Equal minimum and maximum sizes are what stop the user from resizing it.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // 225 and 100 are half of 450 and 200. On a 1000 by 800 screen the corner is at 500 - 225 = 275
  // and 400 - 100 = 300.
  EXPECT_EQ(window.pos(), QPoint(screen.x() + screen.width() / 2 - 225, screen.y() + screen.height() / 2 - 100));
  // grab() paints the window without showing it, so no run starts here. The two points sampled lie
  // near opposite corners.
  const QImage image = window.grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 5), DesktopColour());
  EXPECT_EQ(image.pixelColor(440, 190), DesktopColour());
}

TEST_F(MainWindowTest, RunsOnceWhenShownAndThenCloses) {
  MainWindow window(app_, op_, kLoggingTasks);
  bool stayedOpenWhileBusy = false;
  QString offered;
  WhenShown<MergeDialog>([&window, &stayedOpenWhileBusy, &offered](MergeDialog* dialog) {
    EXPECT_EQ(dialog->parentWidget(), &window);
    // The dialog is still open at this point, so the window must refuse to close and stay visible.
    window.close();  // asked to close in the middle of the run
    stayedOpenWhileBusy = window.isVisible();
    // Run Fix 2 is ticked before Tier 1, yet the merge is expected first in the log: the order of
    // ticking must not decide the order of running.
    dialog->TaskBox(Task::RunFix2)->click();
    dialog->TaskBox(Task::Tier1)->click();
    // Queued before OK, because the tasks and the report offer follow without returning to this
    // callback.
    DeclineTheReport(&offered);
    dialog->OkButton()->click();
  });
  window.show();
  // show() does not wait for the run; the events handled here carry it through to the window's
  // closing.
  EXPECT_TRUE(ProcessUntil([&window] { return window.Core().CloseRequested() && !window.isVisible(); }));
  EXPECT_TRUE(stayedOpenWhileBusy);
  const std::string log = Log();
  EXPECT_NE(log.find("RAN merge"), std::string::npos) << log;
  EXPECT_LT(log.find("RAN merge"), log.find("RAN fix2")) << log;
  EXPECT_EQ(log.find("RAN dups"), std::string::npos) << log;
  // At the end the window offers the run report beside the log.
  EXPECT_TRUE(offered.startsWith("The run report is ready:\n" + QString::fromStdString(folder_.Path()) +
                                 "/TesselLogs/Tessel-"))
      << offered.toStdString();
}

TEST_F(MainWindowTest, CancelClosesWithoutRunning) {
  MainWindow window(app_, op_, kLoggingTasks);
  WhenShown<MergeDialog>([](MergeDialog* dialog) {
    // A task is ticked first, so an empty log shows that Cancel dropped the choice, not that there
    // was none.
    dialog->TaskBox(Task::RunFix)->click();
    dialog->CancelButton()->click();
  });
  window.show();
  EXPECT_TRUE(ProcessUntil([&window] { return !window.isVisible(); }));
  // The stubs share the prefix "RAN", so one search covers all four.
  EXPECT_EQ(Log().find("RAN"), std::string::npos);
}

TEST_F(MainWindowTest, ATimerMessageRunsTheSamePath) {
  MainWindow window(app_, op_, kLoggingTasks);
  QString offered;
  WhenShown<MergeDialog>([&offered](MergeDialog* dialog) {
    dialog->TaskBox(Task::CheckDuplicates)->click();
    DeclineTheReport(&offered);
    dialog->OkButton()->click();
  });
  QTimerEvent timer(1);
  // The window is never shown here. sendEvent returns only after the handler has finished, so the
  // log can be read straight away without ProcessUntil.
  QApplication::sendEvent(&window, &timer);
  EXPECT_NE(Log().find("RAN dups"), std::string::npos);
  EXPECT_TRUE(window.Core().CloseRequested());
}

}  // namespace
}  // namespace tessel
