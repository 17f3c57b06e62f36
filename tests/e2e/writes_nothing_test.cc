// Runs that write nothing to INTO (the possible-matches review, an empty task
// list, which is the dialog confirmed with nothing ticked) leave INTO's folder
// byte for byte as they found it: its practice settings file (no chart sites
// added), its database file and its document folders. Their own files go to
// the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/sample_folder.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadTextFile(entry.path().string());
  }
  return files;
}

TEST(WritesNothing, AReviewOrNoTaskLeavesIntosFolderAndSettingsAsTheyWere) {
  for (const char* tasks : {"review", ""}) {
    SCOPED_TRACE(std::string("--tasks ") + tasks);
    TempDir dir;
    SampleFolder sample;
    ASSERT_TRUE(MakeSampleFolder((dir.path() / "practices").string(), 60, 3, &sample));
    // The sample's FROM chart sites are not all in INTO: a merge would add
    // them to INTO's clinora.ini.
    const std::string work = (dir.path() / "work").string();
    fs::create_directories(work);
    std::string ini = ReadTextFile(sample.File("TESSEL.ini"));
    const std::string relative = "MergeFromDir=from/";
    ASSERT_NE(ini.find(relative), std::string::npos) << ini;
    ini.replace(ini.find(relative), relative.size(), "MergeFromDir=" + sample.File("from/"));
    WriteTextFile(work + "/TESSEL.ini", ini);

    const std::map<std::string, std::string> before = Files(sample.path);
    std::string intoBefore;
    if (auto into = OpenSampleSide(sample, "clinora.ini", true)) intoBefore = DumpPractice(*into);

    const ProgramResult run = RunTessel(work, {"--batch", "--tasks", tasks}, sample.path);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Merge Completed!"), std::string::npos) << run.out;

    const std::map<std::string, std::string> after = Files(sample.path);
    for (const auto& [name, bytes] : before) {
      const auto found = after.find(name);
      EXPECT_TRUE(found != after.end() && found->second == bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " was added";
    auto into = OpenSampleSide(sample, "clinora.ini", true);
    ASSERT_TRUE(into);
    const std::string intoAfter = DumpPractice(*into);
    EXPECT_TRUE(intoAfter == intoBefore) << FirstDifference(intoBefore, intoAfter);
  }
}

}  // namespace
}  // namespace tessel::test
