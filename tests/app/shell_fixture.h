#pragma once
// The program's core over a WorkFolder, as a face builds it: the application
// object after a successful start-up check and the main window's core.

#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "app/tessel_window.h"
#include "tests/app/scripted_operator.h"
#include "tests/app/work_folder_fixture.h"

namespace tessel::test {

class Shell {
 public:
  explicit Shell(const WorkFolder& folder, const TaskEntryPoints& tasks = BuiltTasks())
      : app(folder.Path(), folder.Path()) {
    started = app.StartCheck(op);
    EXPECT_TRUE(started) << (op.failures.empty() ? "" : op.failures[0] + "\n" + op.details[0]);
    if (started) window = std::make_unique<TesselWindow>(app, op, "Tessel", folder.Path(), tasks);
  }

  MergeContext& ctx() { return window->Context(); }

  ScriptedOperator op;
  Application app;
  bool started = false;
  std::unique_ptr<TesselWindow> window;
};

}  // namespace tessel::test
