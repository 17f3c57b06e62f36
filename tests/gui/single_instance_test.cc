// One window face per user: a second start finds the first, asks it to come
// to the front and gives up.

#include <gtest/gtest.h>

#include <QWidget>

#include "app/gui/single_instance.h"
#include "tests/gui/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

using test::ProcessUntil;
using test::TestApp;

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

TEST(SingleInstance, TheDefaultNameIsTheUsersOwn) {
  TestApp();
  const QString name = SingleInstance::DefaultServerName();
  EXPECT_TRUE(name.endsWith("/TESSEL_CLASS")) << name.toStdString();
}

}  // namespace
}  // namespace tessel
