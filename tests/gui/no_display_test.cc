// The window face on a machine without a display: a plain message that says
// so and names the batch mode, and exit 1, never Qt's abort.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_binary.h"

namespace tessel::test {
namespace {

struct NoDisplayCase {
  const char* what;
  std::vector<std::string> env;  // options and settings for env(1)
};

TEST(NoDisplay, TheWindowSaysThereIsNoDisplayAndThatBatchRunsWithoutOne) {
  const std::vector<std::string> unsetAll = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  std::vector<std::string> unreachable = unsetAll;
  unreachable.push_back("DISPLAY=:97");  // no X server answers there
  const NoDisplayCase cases[] = {
      {"no display named", unsetAll},
      {"a display that cannot be opened", unreachable},
  };
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const ProgramResult run = RunTessel(work.path().string(), {}, "", "", c.env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("there is no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tessel --batch"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tessel::test
