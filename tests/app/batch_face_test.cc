// The batch face's pieces: messages as single lines, answers, and progress
// as plain lines or a bar.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <ctime>

#include "app/batch_meter.h"
#include "app/batch_operator.h"
#include "app/work_folder_lock.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

// A FILE that collects what is written to it.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* file() const { return file_; }
  // Reading starts at the beginning and goes on until EOF, so the file ends up positioned behind
  // its last byte. C requires that EOF, or a reposition, before output may follow input on one
  // stream, so a test may write more after calling this.
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
};

TEST(BatchOperator, PrintsMessagesAsOneLineAndAnswersFromTheCommandLine) {
  for (const bool yes : {false, true}) {
    Capture out;
    Capture err;
    TaskFlags chosen;
    chosen.Set(Task::RunFix, true);
    BatchOperator op(chosen, yes, out.file(), err.file(), false);
    TaskFlags flags;
    // ChooseTasks asks nothing here. It hands back the tasks given to the constructor, so RunFix
    // is set and Tier1 stays clear.
    EXPECT_TRUE(op.ChooseTasks(flags, "From Practice - A", "Into Practice - B"));
    EXPECT_TRUE(flags.Chosen(Task::RunFix));
    EXPECT_FALSE(flags.Chosen(Task::Tier1));
    // The answer is the constructor's `yes`, and the line break inside the question becomes a
    // space.
    EXPECT_EQ(op.Ask("Chairs are missing: 9\nAre you sure?"), yes);
    op.Tell("Merge Completed!");
    op.Tell("The merge stopped: why\nINTO holds what");  // a message of two lines keeps them
    op.Fail("File NOT FOUND: /x/TESSEL.ini", "");
    // The third text gets a line of its own with its inner break folded to a space. The second
    // text, "Tessel", does not reach `out` at all.
    op.Fail("Unable to initialise the DB Manager...", "Tessel", "/x/clinora.ini, [DATABASE]:\nEngine is not set");
    EXPECT_EQ(out.Text(),
              "Chairs are missing: 9 Are you sure?\nMerge Completed!\nThe merge stopped: why\nINTO holds what\n"
              "File NOT FOUND: /x/TESSEL.ini\n"
              "Unable to initialise the DB Manager...\n/x/clinora.ini, [DATABASE]: Engine is not set\n");
    EXPECT_NE(err.Text().find("Merge FROM : From Practice - A\nMerge INTO : Into Practice - B\n"), std::string::npos);
  }
}

TEST(BatchMeter, PlainLinesEveryTenthAndAtTheEnd) {
  Capture err;
  {
    BatchMeter meter(err.file(), false);
    meter.SetTitle("Merging Data...Please wait...");
    meter.SetCounter(0);
    meter.SetTotal(20);
    // Of 20 steps a tenth is two, so the second and fourth calls print 10% and 20%. The fifth
    // stands at 25% and prints nothing until Close reports "done (5)".
    for (int i = 0; i < 5; ++i) meter.Increment();
    EXPECT_FALSE(meter.Cancelled());
    meter.Close();
  }
  // The meter has gone by now, so the exact comparison would also catch a line printed by its
  // destructor after Close.
  EXPECT_EQ(err.Text(),
            "Merging Data...Please wait...\n"
            "Merging Data...Please wait... 10% (2/20)\n"
            "Merging Data...Please wait... 20% (4/20)\n"
            "Merging Data...Please wait... done (5)\n");
}

TEST(BatchMeter, CtrlCHeldBackByTheRunCancels) {
  Capture err;
  BatchMeter meter(err.file(), false);
  EXPECT_FALSE(meter.Cancelled());
  sigset_t interrupt;
  sigset_t before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // While SIGINT is blocked, the raise below leaves it pending. Unblocked, its default action
  // would end the test program.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupt, &before), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_TRUE(meter.Cancelled());
  EXPECT_TRUE(meter.Cancelled());  // it stays pending for the next meter too
  // A zero timeout makes sigtimedwait take the pending signal at once or fail, never wait. The
  // signal must be consumed before the old mask returns, or it would be delivered then.
  const timespec now{};
  EXPECT_EQ(sigtimedwait(&interrupt, nullptr, &now), SIGINT);
  EXPECT_FALSE(meter.Cancelled());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(BatchMeter, TerminalBarIsRedrawnInPlace) {
  Capture err;
  BatchMeter meter(err.file(), true);
  meter.SetTitle("Checking");
  meter.SetTotal(4);
  meter.Increment();
  meter.Increment();
  meter.Close();
  const std::string text = err.Text();
  // The bar is 30 cells wide: 2 of 4 steps is 50%, hence 15 marks and 15 blanks. The leading
  // carriage return makes each drawing cover the one before it.
  EXPECT_NE(text.find("\rChecking [" + std::string(15, '#') + std::string(15, ' ') + "]  50% (2/4)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(WorkFolderLock, OneHolderAtATime) {
  test::TempDir dir;
  WorkFolderLock first;
  WorkFolderLock second;
  std::string error;
  ASSERT_TRUE(first.Acquire(dir.path().string(), &error)) << error;
  // Both locks belong to the same process, so the lock has to keep out a second holder there as
  // well as another program.
  EXPECT_FALSE(second.Acquire(dir.path().string(), &error));
  EXPECT_NE(error.find("Another Tessel run"), std::string::npos);
  first.Release();
  EXPECT_TRUE(second.Acquire(dir.path().string(), &error)) << error;
  WorkFolderLock nowhere;
  EXPECT_FALSE(nowhere.Acquire(dir.File("missing-folder"), &error));
  EXPECT_NE(error.find("missing-folder"), std::string::npos);
}

}  // namespace
}  // namespace tessel
