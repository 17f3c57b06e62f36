#pragma once
// What a sample working folder holds of its practices, to compare a folder
// after a merge was taken back with the same folder before it: every row of
// INTO's practice tables (not the run journal's) and every file and folder
// of both practices (the practice settings, the folders of documents and
// photos; not Tessel's own logs, backups and reports).

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/sample_folder.h"

namespace tessel::test {

struct PracticeSnapshot {
  std::string rows;
  std::map<std::string, std::string> files;  // relative path: content, "<folder>" for a folder
};

inline PracticeSnapshot TakeSnapshot(const SampleFolder& sample) {
  PracticeSnapshot snapshot;
  if (auto into = OpenSampleSide(sample, "clinora.ini", true)) {
    // The journal's tables come last.
    const std::string rows = DumpPractice(*into, {{sample.path, "<folder>"}});
    const size_t journal = rows.starts_with("TESSEL_") ? 0 : rows.find("\nTESSEL_");
    snapshot.rows = journal == std::string::npos ? rows : rows.substr(0, journal == 0 ? 0 : journal + 1);
  }
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(sample.path)) {
    const std::string relative = fs::relative(entry.path(), sample.path).string();
    const std::string top = relative.substr(0, relative.find('/'));
    if (top.starts_with("Tessel") || top.starts_with(".tessel") || top.starts_with("chartno-") ||
        top.starts_with("into.db") || top.starts_with("from.db") || top == "TESSEL.ini" || top.ends_with(".txt")) {
      continue;
    }
    snapshot.files[relative] = entry.is_directory() ? "<folder>" : ReadTextFile(entry.path().string());
  }
  return snapshot;
}

// The first file that is gone, differs or is new; "" when there is none.
inline std::string FirstFileDifference(const PracticeSnapshot& expected, const PracticeSnapshot& now) {
  for (const auto& [name, content] : expected.files) {
    const auto other = now.files.find(name);
    if (other == now.files.end()) return name + " is gone";
    if (other->second != content) return name + " differs";
  }
  for (const auto& [name, content] : now.files) {
    if (!expected.files.count(name)) return name + " is new";
  }
  return "";
}

inline void ExpectSameSnapshot(const PracticeSnapshot& expected, const PracticeSnapshot& now) {
  EXPECT_TRUE(now.rows == expected.rows) << FirstDifference(expected.rows, now.rows);
  EXPECT_EQ(FirstFileDifference(expected, now), "");
}

}  // namespace tessel::test
