// Paths tested against folders whose real paths are kept: every answer is
// the one a resolution of the whole path gives, asked first or again, and a
// folder is resolved anew only once forgotten.
#include "platform/util/resolved_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/util/paths.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(ResolvedFoldersTest, EveryPathIsAnsweredAsItsWholeResolutionIs) {
  test::TempDir dir;
  const std::string docs = dir.File("docs");
  const std::string linked = dir.File("linked-docs");  // the folder reached through a link
  fs::create_directories(docs + "/12/inner");
  ASSERT_TRUE(test::WriteTextFile(docs + "/12/scan.pdf", "scan"));
  ASSERT_TRUE(test::WriteTextFile(dir.File("outside.pdf"), "outside"));
  fs::create_symlink(docs + "/12/scan.pdf", docs + "/12/inner.pdf");
  fs::create_symlink(dir.File("outside.pdf"), docs + "/12/outer.pdf");
  fs::create_symlink(dir.File("nowhere"), docs + "/12/dangling.pdf");
  // Leads out of docs to its parent, while docs/14 below leads to a folder within docs. Only the
  // second may count as inside.
  fs::create_directory_symlink(dir.path(), docs + "/13");
  fs::create_directory_symlink(docs + "/12", docs + "/14");
  fs::create_directory_symlink(docs, linked);
  fs::create_directory(dir.File("docs-other"));
  struct Case {
    std::string path, folder;
    bool inside;
  };
  // Some answers turn on a single character. "scan.pdf/" is refused because a slash at the end
  // asks for a folder, and "docs-other" because it only begins like docs. "/12/../../outside.pdf"
  // climbs from 12 to docs and on to its parent, so it ends outside.
  const Case cases[] = {
      {docs + "/12/scan.pdf", docs, true},
      {docs + "/12/scan.pdf", docs + "/", true},
      {docs + "//12/scan.pdf", docs, true},
      {docs + "/12/inner.pdf", docs, true},
      {docs + "/14/scan.pdf", docs, true},
      {docs + "/12/inner", docs + "/", true},
      {docs + "/12/", docs, true},
      {docs, docs, true},
      {docs + "/", docs, true},
      {linked + "/12/scan.pdf", linked + "/", true},
      {docs + "/12/scan.pdf", linked, true},
      {docs + "/12/outer.pdf", docs, false},
      {docs + "/12/dangling.pdf", docs, false},
      {docs + "/13/outside.pdf", docs, false},
      {linked + "/13/outside.pdf", linked, false},
      {docs + "/12/../../outside.pdf", docs, false},
      {docs + "/12/./scan.pdf", docs, true},
      {docs + "/12/scan.pdf/", docs, false},
      {docs + "/12/scan.pdf/x", docs, false},
      {docs + "/12/missing.pdf", docs, false},
      {dir.File("docs-other"), docs, false},
      {docs + "-other", docs, false},
      {docs + "/12/scan.pdf", dir.File("missing"), false},
  };
  ResolvedFolders kept;
  // The first round fills the kept folders and the second is answered with them in place; both
  // must agree with the expected answers.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(kept.Inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder << ", round " << round;
      // The uncached function is held to the same table, so the two cannot drift apart unnoticed.
      EXPECT_EQ(ResolvesInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
  }
}

TEST(ResolvedFoldersTest, AFolderIsResolvedOnceUntilForgottenAndAMissingOneWhenItIsThere) {
  test::TempDir dir;
  const std::string first = dir.File("first"), second = dir.File("second"), current = dir.File("current");
  fs::create_directories(first + "/1");
  fs::create_directories(second + "/1");
  ASSERT_TRUE(test::WriteTextFile(second + "/1/scan.pdf", "scan"));
  // Its target is an absolute path below `second`, so following it leads there whatever `current`
  // points to.
  fs::create_symlink(second + "/1/scan.pdf", second + "/1/link.pdf");
  fs::create_directory_symlink(first, current);
  ResolvedFolders kept;
  // Makes `kept` resolve `current` while it still leads to `first`.
  EXPECT_TRUE(kept.Inside(current + "/1", current));

  // The folder now leads elsewhere: a link in it is tested against the
  // folder as first resolved, until that is forgotten.
  fs::remove(current);
  fs::create_directory_symlink(second, current);
  // The link ends in second/1/scan.pdf, but `current` is still kept as `first`, so the file counts
  // as outside.
  EXPECT_FALSE(kept.Inside(current + "/1/link.pdf", current));
  kept.Forget();
  // Resolved anew, `current` is `second`, and the same link now ends inside it.
  EXPECT_TRUE(kept.Inside(current + "/1/link.pdf", current));

  const std::string later = dir.File("later");
  // A failed resolution must not be kept: the folder is created next, and the last check expects
  // true without a Forget() between.
  EXPECT_FALSE(kept.Inside(later + "/scan.pdf", later));
  fs::create_directory(later);
  ASSERT_TRUE(test::WriteTextFile(later + "/scan.pdf", "scan"));
  EXPECT_TRUE(kept.Inside(later + "/scan.pdf", later));
}

}  // namespace
}  // namespace tessel
