// scripts/demo never deletes a folder that is not a sample: the refusals run
// before anything is built or written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Runs scripts/demo FOLDER 10 from `where`; its exit code, *out its output.
int Demo(const std::string& where, const std::string& folder, std::string* out) {
  TempDir capture;
  const std::string command = "cd '" + where + "' && '" TESSEL_SOURCE_DIR "/scripts/demo' '" + folder + "' 10 >'" +
                              capture.File("out") + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  *out = ReadTextFile(capture.File("out"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoScript, RefusesAFolderThatIsNotASampleAndLeavesItAsItIs) {
  const std::string signature = "; Settings of the Tessel merge for the sample practices written by tessel-sample.\n";
  struct Case {
    const char* name;
    const char* folder;  // relative to where the script is started, or nested
    std::string tesselIni;
    const char* other;   // a file of the office's own, "" for none
    const char* told;
  };
  const Case cases[] = {
      {"a folder of the office", "work", "[TESSEL]\nMergePatients=Y\n", "notes.txt", "is not empty and not a sample folder"},
      {"a nested one", "a/b/work", "", "notes.txt", "is not empty and not a sample folder"},
      {"a sample with a file of the office", "sample", signature, "letters.doc", "is not empty and not a sample folder"},
      {"a file", "into.db", "", "", "exists and is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir where;
    const std::string folder = where.File(c.folder);
    if (std::string(c.folder) == "into.db") {
      ASSERT_TRUE(WriteTextFile(folder, "a database of the office"));
    } else {
      fs::create_directories(folder);
      if (!c.tesselIni.empty()) {
        ASSERT_TRUE(WriteTextFile(folder + "/TESSEL.ini", c.tesselIni));
      }
      ASSERT_TRUE(WriteTextFile(folder + "/" + c.other, "the office's own"));
    }
    // Relative from where the script starts, and absolute.
    for (const std::string& given : {std::string(c.folder), folder}) {
      std::string out;
      EXPECT_EQ(Demo(where.path().string(), given, &out), 1) << out;
      EXPECT_NE(out.find("demo: " + folder + " " + c.told), std::string::npos) << out;
    }
    if (std::string(c.folder) == "into.db") {
      EXPECT_EQ(ReadTextFile(folder), "a database of the office");
    } else {
      EXPECT_EQ(ReadTextFile(folder + "/" + c.other), "the office's own");
    }
  }
}

}  // namespace
}  // namespace tessel::test
