// The dialog's Run Fix and Run Fix 2 boxes start the repair passes, after the
// other tasks, each ending with its own "Fix Completed!".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/task_entry_points.h"
#include "tests/app/shell_fixture.h"

namespace tessel::test {
namespace {

TEST(RepairTasks, TheRunFixBoxesRunBothPassesInTheirOrder) {
  WorkFolder folder("[TESSEL]\nLogging=1\n");
  Shell shell(folder);
  ASSERT_TRUE(shell.started);
  TaskFlags ticked;
  ticked.Set(Task::RunFix2, true);
  ticked.Set(Task::RunFix, true);
  shell.op.tasks = ticked;
  shell.window->RunTasks();

  EXPECT_EQ(shell.op.told, (std::vector<std::string>{"Fix Completed!", "Fix Completed!"}));
  const std::string log = ReadTextFile(shell.ctx().LogPath);
  const size_t fix = log.find(" START FIX\n"), fix2 = log.find(" START FIX 2\n");
  ASSERT_NE(fix, std::string::npos) << log;
  ASSERT_NE(fix2, std::string::npos) << log;
  EXPECT_LT(log.find(" END   FIX\n"), fix2) << log;
}

}  // namespace
}  // namespace tessel::test
