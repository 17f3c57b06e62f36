// The command line: the window, the batch run with its task list, and what
// counts as bad usage.

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace tessel {
namespace {

// The program name goes in front because ParseCommandLine expects the layout of main's arguments.
// The vector is taken by value so that it can be changed, and the pointers are to string literals,
// which outlive it.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tessel");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

std::string Ticks(const TaskFlags& flags) {
  std::string ticks;
  for (int i = 0; i < kTaskCount; ++i) ticks += flags.Chosen(static_cast<Task>(i)) ? 'Y' : '.';
  if (flags.review) ticks += 'R';  // the review, which has no box
  if (flags.files) ticks += 'F';   // nor have the files
  return ticks;
}

TEST(CommandLine, ModesWithoutBatch) {
  EXPECT_EQ(Parse({}).mode, CommandMode::Window);
  EXPECT_EQ(Parse({"--help"}).mode, CommandMode::Help);
  EXPECT_EQ(Parse({"--version"}).mode, CommandMode::Version);
}

TEST(CommandLine, BatchTaskLists) {
  struct Case {
    std::vector<const char*> args;
    std::string ticks;  // in the dialog's order
    bool yes;
  };
  const Case cases[] = {
      {{"--batch", "--tasks="}, "........", false},
      {{"--batch", "--tasks", ""}, "........", false},
      {{"--batch", "--tasks=report"}, "...Y....", false},
      {{"--batch", "--tasks", "tier1,tier2,tier3,report,dups,fix,fix2,verify"}, "YYYYYYYY", false},
      {{"--tasks=fix2,tier1", "--batch", "--yes"}, "Y.....Y.", true},
      {{"--yes", "--batch", "--tasks", "dups,dups"}, "....Y...", true},
      {{"--batch", "--tasks=verify"}, ".......Y", false},
      {{"--batch", "--tasks=review"}, "........R", false},
      {{"--batch", "--tasks=tier1,review,tier3"}, "Y.Y.....R", false},
      {{"--batch", "--tasks=files"}, "........F", false},
      {{"--batch", "--tasks=tier1,files,review"}, "Y.......RF", false},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.mode, CommandMode::Batch) << line.problem;
    EXPECT_EQ(Ticks(line.tasks), c.ticks);
    EXPECT_EQ(line.yes, c.yes);
  }
}

TEST(CommandLine, PreviewAndTheAnswersBeforeAMerge) {
  const CommandLine plain = Parse({"--batch", "--tasks=tier1"});
  EXPECT_FALSE(plain.tasks.preview);
  // This is set by the batch run itself, with no switch for it. The three answers below stay false
  // until their switches are given.
  EXPECT_TRUE(plain.start.fromCommandLine);
  EXPECT_FALSE(plain.start.again || plain.start.resume || plain.start.restart);

  // Switches may stand before or after --batch, and --again goes together with --resume. Only
  // --resume with --restart is a contradiction, which the bad usage cases cover.
  const CommandLine all = Parse({"--preview", "--batch", "--again", "--tasks=tier1,dups", "--resume"});
  ASSERT_EQ(all.mode, CommandMode::Batch) << all.problem;
  EXPECT_EQ(Ticks(all.tasks), "Y...Y...");
  EXPECT_TRUE(all.tasks.preview);
  EXPECT_TRUE(all.start.again);
  EXPECT_TRUE(all.start.resume);
  EXPECT_FALSE(all.start.restart);
  EXPECT_TRUE(Parse({"--batch", "--tasks=tier1", "--restart"}).start.restart);

  EXPECT_EQ(Parse({"--restore-backup", "TesselBackups/into-20260105-101500.db"}).backup,
            "TesselBackups/into-20260105-101500.db");
  EXPECT_EQ(Parse({"--restore-backup=b.db"}).mode, CommandMode::RestoreBackup);
  EXPECT_EQ(Parse({"--restore-backup=b.db"}).backup, "b.db");
}

TEST(CommandLine, BadUsage) {
  // Names must match exactly: "Tier1" and "reviews" are refused, and the comma ending "tier1,"
  // leaves an empty name behind it. Switches may not be repeated, and --tasks, --yes and --preview
  // need --batch.
  const std::vector<std::vector<const char*>> cases = {
      {"--batch"},
      {"--batch", "--tasks"},
      {"--tasks=tier1"},
      {"--yes"},
      {"--batch", "--tasks=tier4"},
      {"--batch", "--tasks=tier1,"},
      {"--batch", "--tasks=Tier1"},
      {"--batch", "--tasks=reviews"},
      {"--batch", "--tasks=tier1", "--tasks=tier2"},
      {"--batch", "--batch", "--tasks="},
      {"--batch", "--tasks=", "extra"},
      {"--help", "--batch"},
      {"-b"},
      {"--batch", "--tasks=tier1", "--resume", "--restart"},
      {"--batch", "--tasks=tier1", "--preview", "--preview"},
      {"--preview", "--tasks=tier1"},
      {"--restore-backup"},
      {"--restore-backup="},
      {"--restore-backup", "a.db", "b.db"},
      {"--batch", "--tasks=tier1", "--restore-backup", "a.db"},
  };
  for (const auto& args : cases) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.mode, CommandMode::BadUsage) << args[0];
    // The mode alone would not tell the user what was wrong, so each refused line must also carry
    // a text.
    EXPECT_FALSE(line.problem.empty());
  }
}

}  // namespace
}  // namespace tessel
