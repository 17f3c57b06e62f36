// The work on a committed transaction's files beside the merge: flushed,
// then the FROM originals removed, in the order handed over; what could not
// be done is told on the merge's thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "merge/committed_files.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(CommittedFilesTest, OriginalsGoOnceTheirFlushIsDoneAndAFileThatCannotGoIsToldWithItsPatient) {
  TempDir dir;
  std::vector<std::string> originals;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    originals.push_back(dir.File(name));
    ASSERT_TRUE(test::WriteTextFile(originals.back(), "scan"));
  }
  CommittedFiles files;
  EXPECT_TRUE(files.Take().lines.empty()) << "nothing handed over yet";
  files.Hand({dir.File("a.pdf")}, {{originals[0], "000001"}, {dir.File("gone.pdf"), "000002"}});
  files.Hand({dir.File("b.pdf")}, {{originals[1], "000003"}, {originals[2], "000003"}});

  const CommittedFiles::Report report = files.Finish();
  EXPECT_TRUE(report.flushFailure.empty());
  for (const std::string& original : originals) EXPECT_FALSE(fs::exists(original)) << original;
  ASSERT_EQ(report.lines.size(), 1u);
  EXPECT_EQ(report.lines[0].prefix, "000002");
  EXPECT_EQ(report.lines[0].message.rfind("*** CAN'T REMOVE DOCUMENT : ", 0), 0u) << report.lines[0].message;
  EXPECT_NE(report.lines[0].message.find("gone.pdf"), std::string::npos) << report.lines[0].message;
  EXPECT_TRUE(files.Take().lines.empty()) << "each line is told once";
}

TEST(CommittedFilesTest, AfterAFlushThatFailsNothingMoreIsRemovedAndTheFailureIsToldOnce) {
  TempDir dir;
  const std::string plainFile = dir.File("plain");
  ASSERT_TRUE(test::WriteTextFile(plainFile, "x"));
  const std::string kept = dir.File("kept.pdf");
  const std::string keptLater = dir.File("kept-later.pdf");
  ASSERT_TRUE(test::WriteTextFile(kept, "scan"));
  ASSERT_TRUE(test::WriteTextFile(keptLater, "scan"));

  CommittedFiles files;
  // A folder below a plain file cannot be opened to be flushed.
  files.Hand({plainFile + "/folder"}, {{kept, "000001"}});
  files.Hand({kept}, {{keptLater, "000002"}});
  const CommittedFiles::Report report = files.Finish();
  EXPECT_NE(report.flushFailure.find(plainFile), std::string::npos) << report.flushFailure;
  EXPECT_TRUE(report.lines.empty());
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(keptLater)) << "the transactions after the failed flush keep their originals too";

  files.Hand({keptLater}, {{keptLater, "000003"}});
  const CommittedFiles::Report later = files.Finish();
  EXPECT_TRUE(later.flushFailure.empty()) << "told once";
  EXPECT_TRUE(fs::exists(keptLater));
}

}  // namespace
}  // namespace tessel
