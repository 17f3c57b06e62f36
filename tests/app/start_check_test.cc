// The start-up check: the files in their order, the database managers, and
// bad settings files that must stop the program before anything is written.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.h"
#include "tests/app/scripted_operator.h"
#include "tests/app/work_folder_fixture.h"

namespace tessel {
namespace {

using test::ScriptedOperator;
using test::WorkFolder;

TEST(StartCheck, ReportsOnlyTheFirstMissingFileInItsOrder) {
  struct Case {
    std::vector<std::string> present;
    std::string reported;
  };
  const Case cases[] = {
      {{}, "clinora.ini"},
      {{"TESSEL.ini", "clinora2.ini"}, "clinora.ini"},
      {{"clinora.ini", "TESSEL.ini"}, "clinora2.ini"},
      {{"clinora.ini", "clinora2.ini"}, "TESSEL.ini"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const std::string& name : c.present) test::WriteTextFile(dir.File(name), "[X]\n");
    ScriptedOperator op;
    Application app(dir.path().string(), dir.path().string());
    EXPECT_FALSE(app.StartCheck(op));
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.failures[0], "File NOT FOUND: " + dir.File(c.reported));
    EXPECT_EQ(op.captions[0], "");
    EXPECT_EQ(app.GetDb(), nullptr);
  }
}

TEST(StartCheck, LooksForThePracticeFilesInTheDatabaseDirectory) {
  WorkFolder practices;
  test::TempDir work;
  test::WriteTextFile(work.File("TESSEL.ini"), "[TESSEL]\n");
  ScriptedOperator op;
  Application app(practices.Path(), work.path().string());
  EXPECT_TRUE(app.StartCheck(op));
  EXPECT_TRUE(op.failures.empty());
  ASSERT_NE(app.GetDb(), nullptr);
  EXPECT_FALSE(app.GetDb()->ReadOnly());
  ASSERT_NE(app.FromDbMgr().GetDb(), nullptr);
  EXPECT_TRUE(app.FromDbMgr().GetDb()->ReadOnly());
}

TEST(StartCheck, IntoFailureStopsBeforeFromIsOpened) {
  WorkFolder folder;
  folder.Write("clinora.ini", "[DATABASE]\nEngine=oracle\nPath=into.db\n");
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_EQ(op.captions[0], "Tessel");
  EXPECT_EQ(op.failures[0].rfind("Unable to initialise the DB Manager...\n", 0), 0u) << op.failures[0];
  EXPECT_NE(op.failures[0].find(folder.File("clinora.ini")), std::string::npos) << op.failures[0];
  EXPECT_NE(op.failures[0].find("oracle"), std::string::npos) << op.failures[0];
  EXPECT_EQ(app.FromDbMgr().GetDb(), nullptr);
}

TEST(StartCheck, BadPracticeSettingsNameTheFileAndTheProblem) {
  struct Case {
    std::string file;
    std::string text;
    std::string problem;  // a part of the message
  };
  const Case cases[] = {
      {"clinora2.ini", "[DATABASE]\nPath=from.db\n", "Engine"},
      {"clinora2.ini", "[DATABASE]\nEngine=sqlite\n", "Path"},
      {"clinora2.ini", "[DATABASE]\nEngine=sqlite\nPath=missing.db\n", "missing.db"},
      {"clinora.ini", "[DATABASE\nEngine=sqlite\n", "line 1"},
      {"clinora.ini", "[DATABASE]\nEngine=sqlite\nPath=into.db\nTablePrefix=x;DROP\n", "TablePrefix"},
  };
  for (const Case& c : cases) {
    WorkFolder folder;
    folder.Write(c.file, c.text);
    ScriptedOperator op;
    Application app(folder.Path(), folder.Path());
    EXPECT_FALSE(app.StartCheck(op)) << c.text;
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.captions[0], "Tessel");
    EXPECT_NE(op.failures[0].find(folder.File(c.file)), std::string::npos) << op.failures[0];
    EXPECT_NE(op.failures[0].find(c.problem), std::string::npos) << op.failures[0];
  }
}

TEST(StartCheck, UnreadableTesselIniIsRefusedWithItsPath) {
  WorkFolder folder("[TESSEL]\nLogging=1\n=nokey\n");
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_NE(op.failures[0].find(folder.File("TESSEL.ini")), std::string::npos) << op.failures[0];
  EXPECT_NE(op.failures[0].find("line 3"), std::string::npos) << op.failures[0];
  EXPECT_EQ(app.GetDb(), nullptr);
}

TEST(StartCheck, RefusesToMergeAPracticeIntoItself) {
  WorkFolder folder;
  folder.Write("clinora2.ini", test::PracticeIni(folder.dir, "into.db"));
  ScriptedOperator op;
  Application app(folder.Path(), folder.Path());
  EXPECT_FALSE(app.StartCheck(op));
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_NE(op.failures[0].find("same database"), std::string::npos) << op.failures[0];
}

TEST(StartCheck, RelativeDirectoriesAreReportedAsFullPaths) {
  test::TempDir dir;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScriptedOperator op;
  Application app(".", "./");
  EXPECT_FALSE(app.StartCheck(op));
  std::filesystem::current_path(saved);
  ASSERT_EQ(op.failures.size(), 1u);
  EXPECT_EQ(op.failures[0], "File NOT FOUND: " + dir.File("clinora.ini"));
}

}  // namespace
}  // namespace tessel
