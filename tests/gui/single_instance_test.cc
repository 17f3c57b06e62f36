// One window face per user: a second start finds the first, asks it to come
// to the front and gives up.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "app/dialogs/merge_dialog.h"
#include "app/gui/run_window.h"
#include "app/gui/single_instance.h"
#include "tests/app/work_folder_fixture.h"
#include "tests/gui/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

using test::ProcessUntil;
using test::TestApp;
using test::WhenShown;

TEST(SingleInstance, ASecondCopyRaisesTheFirst) {
  TestApp();
  test::TempDir dir;
  const QString name = QString::fromStdString(dir.File("TESSEL_CLASS"));
  SingleInstance first(name);
  ASSERT_TRUE(first.Listen());
  QWidget window;
  first.SetWindow(&window);
  int raised = 0;
  QObject::connect(&first, &SingleInstance::raiseRequested, [&raised] { ++raised; });

  SingleInstance second(name);
  EXPECT_TRUE(second.AskRunningCopyToRaise());
  EXPECT_TRUE(ProcessUntil([&raised] { return raised == 1; }));
  EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstance, NoCopyRunningAndAStaleSocket) {
  TestApp();
  test::TempDir dir;
  const QString name = QString::fromStdString(dir.File("TESSEL_CLASS"));
  SingleInstance alone(name);
  EXPECT_FALSE(alone.AskRunningCopyToRaise());
  {
    SingleInstance died(name);
    ASSERT_TRUE(died.Listen());
  }
  test::WriteTextFile(dir.File("TESSEL_CLASS"), "");  // left behind by a copy that crashed
  SingleInstance next(name);
  EXPECT_FALSE(next.AskRunningCopyToRaise());
  EXPECT_TRUE(next.Listen());
  EXPECT_TRUE(SingleInstance(name).AskRunningCopyToRaise());
}

// A copy started while the first shows a start-up error finds nobody to
// raise, so it runs its own checks and shows its own message instead of
// ending without a word.
TEST(SingleInstance, LaterCopiesAreAnsweredOnlyOnceTheStartUpChecksPassed) {
  TestApp();
  test::TempDir dir;
  const QString name = QString::fromStdString(dir.File("TESSEL_CLASS"));
  bool raisedDuringTheError = true;
  QString shown;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    shown = box->text();
    raisedDuringTheError = SingleInstance(name).AskRunningCopyToRaise();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(RunWindowFace(name, dir.path().string(), dir.path().string()), 0);
  EXPECT_EQ(shown.toStdString(), "File NOT FOUND: " + dir.File("clinora.ini"));
  EXPECT_FALSE(raisedDuringTheError);

  test::WorkFolder folder;
  bool raisedDuringTheRun = false;
  WhenShown<MergeDialog>([&](MergeDialog* dialog) {
    raisedDuringTheRun = SingleInstance(name).AskRunningCopyToRaise();
    dialog->CancelButton()->click();
    QCoreApplication::exit(0);  // the tests keep the application when its last window closes
  });
  EXPECT_EQ(RunWindowFace(name, folder.Path(), folder.Path()), 0);
  EXPECT_TRUE(raisedDuringTheRun);
}

TEST(SingleInstance, TheDefaultNameIsTheUsersOwn) {
  TestApp();
  const QString name = SingleInstance::DefaultServerName();
  EXPECT_TRUE(name.endsWith("/TESSEL_CLASS")) << name.toStdString();
}

}  // namespace
}  // namespace tessel
