/*
 * Checks the path and file helpers against real files, each test in a temporary folder of its own.
 * Most tests first arrange what is on the disk, then call a helper and look at three things: its
 * result, the error text or errno it reports, and what the folder holds afterwards. The last
 * matters most for refused calls, which must leave sources, existing destinations and the folder's
 * file count as they were. Two tests need a second file system and skip themselves without one.
 */
#include "platform/util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Follows links, so a link gives its target's mode. The mask drops the file type bits and leaves a
// value that compares with 0640u.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Only the named files, so that a test sees a temporary file left behind.
size_t FileCount(const fs::path& folder) {
  // Counts direct entries of every kind, subfolders, links and hidden names included, but does not
  // descend.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(PathsTest, JoinsWithSlashUnlessTerminated) {
  EXPECT_EQ(JoinPath("/work/practice", "TESSEL.ini"), "/work/practice/TESSEL.ini");
  EXPECT_EQ(JoinPath("/work/practice/", "TESSEL.ini"), "/work/practice/TESSEL.ini");
  // A backslash at the end also counts as a separator, so no slash is added after it.
  EXPECT_EQ(JoinPath("C:\\Old\\", "data"), "C:\\Old\\data");
  // An empty folder gives the bare name; a slash in front would make it a path from the root.
  EXPECT_EQ(JoinPath("", "TESSEL.ini"), "TESSEL.ini");
}

TEST(PathsTest, SafeFileNames) {
  struct Case {
    // Not a const char*, because one name holds a NUL: std::string("a\0b", 3) keeps three bytes,
    // while the literal alone would end at "a".
    std::string name;
    bool safe;
  };
  // Bytes above 0x7F pass, so accented UTF-8 names do, while control characters and 0x7F do not.
  // ".." is refused even within a name, as in "a..b". A colon is refused only after a single
  // leading letter, where it reads as a drive: "C:evil.pdf" fails, "1:2.pdf" and "scan: 2024.pdf"
  // pass.
  const Case cases[] = {
      {"photo.jpg", true},        {".hidden", true},       {"\xC3\xA9t\xC3\xA9.pdf", true},
      {"", false},                {".", false},            {"..", false},
      {"a/b.jpg", false},         {"a\\b.jpg", false},     {"../x", false},
      {"..\\x", false},           {"a..b", false},         {"/etc/passwd", false},
      {std::string("a\0b", 3), false},
      {"a\nb.pdf", false},        {"a\tb.pdf", false},     {"a\x7f.pdf", false},
      {"C:evil.pdf", false},      {"c:\\x.pdf", false},   {"1:2.pdf", true},
      {"scan: 2024.pdf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

TEST(PathsTest, ExistsAndMakeDir) {
  test::TempDir dir;
  const std::string folder = dir.File("TesselLogs");
  const std::string file = dir.File("a.txt");
  ASSERT_TRUE(test::WriteTextFile(file, "x"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirExists(file));
  // Each check must refuse the other kind: a folder is no file, and a file is no folder.
  EXPECT_FALSE(FileExists(dir.path().string()));
  EXPECT_TRUE(DirExists(dir.path().string()));

  EXPECT_FALSE(DirExists(folder));
  EXPECT_TRUE(MakeDir(folder));
  EXPECT_TRUE(DirExists(folder));
  std::string error;
  int why = 0;
  // A folder that is already there counts as a failure, so callers that accept one must look for
  // EEXIST.
  EXPECT_FALSE(MakeDir(folder, &error, &why)) << "exists already";
  EXPECT_NE(error.find(folder), std::string::npos) << error;
  EXPECT_EQ(why, EEXIST);
  // Only the last part of a path is created; missing parents are not made on the way.
  EXPECT_FALSE(MakeDir(dir.File("no/such/parent"), &error, &why));
  EXPECT_EQ(why, ENOENT);
}

TEST(PathsTest, ReadsAndWritesWholeFiles) {
  test::TempDir dir;
  const std::string path = dir.File("clinora.ini");
  EXPECT_TRUE(WriteFileAtomically(path, "new\n"));
  std::string contents;
  EXPECT_TRUE(ReadWholeFile(path, 100, &contents));
  EXPECT_EQ(contents, "new\n");

  // Set by hand on the existing file, so the mode check below shows that a replacement keeps the
  // old file's permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string link = dir.File("link.ini");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  // Renaming a new file over the link's own name would turn the link into a plain file and leave
  // its target old. The write has to land on the target instead.
  EXPECT_TRUE(WriteFileAtomically(link, "through the link\n"));
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(test::ReadTextFile(path), "through the link\n");
  EXPECT_EQ(ModeOf(path), 0640u);
  // The two are clinora.ini and link.ini.
  EXPECT_EQ(FileCount(dir.path()), 2u) << "no temporary file left";

  std::string error;
  // The file holds 17 bytes against a limit of 5: a file over the limit is refused, not cut short.
  EXPECT_FALSE(ReadWholeFile(path, 5, &contents, &error)) << "too large";
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(dir.File("missing"), 100, &contents, &error));
  EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/folder"), "x", &error));
}

TEST(PathsTest, CopyOverwriteReplacesWithSourcePermissions) {
  test::TempDir dir;
  const std::string src = dir.File("src.jpg");
  const std::string dst = dir.File("dst.jpg");
  // More than three blocks of 64 KiB, so a copy that ended after one block would show in the
  // comparison.
  ASSERT_TRUE(test::WriteTextFile(src, std::string(200000, 'p')));
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
  // The destination exists with other contents, so both its bytes and its mode must come from the
  // source.
  ASSERT_TRUE(test::WriteTextFile(dst, "old"));
  std::string error;
  ASSERT_TRUE(CopyFileOverwrite(src, dst, &error)) << error;
  EXPECT_EQ(test::ReadTextFile(dst), std::string(200000, 'p'));
  EXPECT_EQ(ModeOf(dst), 0640u);

  // The source has to be opened before the destination is touched; otherwise a missing source
  // would cost the old copy.
  EXPECT_FALSE(CopyFileOverwrite(dir.File("missing.jpg"), dst, &error));
  EXPECT_NE(error.find("missing.jpg"), std::string::npos) << error;
  EXPECT_EQ(test::ReadTextFile(dst), std::string(200000, 'p')) << "untouched";
  EXPECT_FALSE(CopyFileOverwrite(dir.path().string(), dst, &error)) << "a folder";
  EXPECT_EQ(FileCount(dir.path()), 2u) << "no temporary file left";
}

TEST(PathsTest, CopyNewNeverReplaces) {
  test::TempDir dir;
  const std::string src = dir.File("src.jpg");
  const std::string dst = dir.File("dst.jpg");
  ASSERT_TRUE(test::WriteTextFile(src, "photo"));
  std::string error;
  ASSERT_TRUE(CopyFileNew(src, dst, &error)) << error;
  EXPECT_EQ(test::ReadTextFile(dst), "photo");

  // The source now differs from the copy, so an overwrite would show; with equal bytes it would
  // pass unnoticed.
  ASSERT_TRUE(test::WriteTextFile(src, "another"));
  EXPECT_FALSE(CopyFileNew(src, dst, &error));
  EXPECT_NE(error.find(dst), std::string::npos) << error;
  EXPECT_EQ(test::ReadTextFile(dst), "photo");
}

TEST(PathsTest, CopyCompleteNeverReplacesAndLeavesNothingBehindOnFailure) {
  test::TempDir dir;
  const std::string src = dir.File("src.pdf");
  ASSERT_TRUE(test::WriteTextFile(src, std::string(100000, 's')));
  ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
  std::string error;
  int why = 0;
  ASSERT_TRUE(CopyFileComplete(src, dir.File("copy.pdf"), &error, &why)) << error;
  EXPECT_EQ(test::ReadTextFile(dir.File("copy.pdf")), std::string(100000, 's'));
  EXPECT_EQ(ModeOf(dir.File("copy.pdf")), 0640u);

  // Whatever holds the name stays as it is: a file, a link (dangling too), a folder.
  ASSERT_TRUE(test::WriteTextFile(dir.File("taken.pdf"), "kept"));
  // An existence check that follows links calls this name free, and creating a file through it
  // would make "nowhere". The name itself must count as taken.
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("dangling.pdf").c_str()), 0);
  fs::create_directory(dir.File("folder.pdf"));
  for (const char* name : {"taken.pdf", "dangling.pdf", "folder.pdf"}) {
    // Cleared each round, so that the EEXIST of the round before cannot satisfy the check.
    why = 0;
    EXPECT_FALSE(CopyFileComplete(src, dir.File(name), &error, &why)) << name;
    EXPECT_EQ(why, EEXIST) << name;
    EXPECT_NE(error.find(dir.File(name)), std::string::npos) << error;
  }
  EXPECT_EQ(test::ReadTextFile(dir.File("taken.pdf")), "kept");
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));

  EXPECT_FALSE(CopyFileComplete(dir.File("missing.pdf"), dir.File("new.pdf"), &error, &why));
  EXPECT_EQ(why, ENOENT);
  EXPECT_FALSE(CopyFileComplete(src, dir.File("no/such/folder.pdf"), &error, &why));
  EXPECT_EQ(why, ENOENT);
  // The five are src.pdf, copy.pdf, taken.pdf, dangling.pdf and folder.pdf; the refused copies add
  // none.
  EXPECT_EQ(FileCount(dir.path()), 5u) << "no temporary file left";
}

// A copy left for a later flush is whole under its name at once; the flush
// skips a copy removed again meanwhile and names a path it cannot reach.
TEST(PathsTest, ACopyFlushedLaterIsWholeAndTheFlushSkipsWhatWasRemoved) {
  test::TempDir dir;
  const std::string src = dir.File("src.pdf");
  ASSERT_TRUE(test::WriteTextFile(src, std::string(70000, 'd')));
  std::string error;
  ASSERT_TRUE(CopyFileComplete(src, dir.File("later.pdf"), &error, nullptr, Flush::Later)) << error;
  EXPECT_EQ(test::ReadTextFile(dir.File("later.pdf")), std::string(70000, 'd'));
  // "removed.pdf" never existed, which looks the same to the flush as a copy removed since. A
  // folder may be named too.
  EXPECT_TRUE(FlushFileSystems({dir.File("later.pdf"), dir.File("removed.pdf"), dir.path().string()}, &error)) << error;
  // A path below a plain file fails with ENOTDIR, not the ENOENT of a removed file, so the flush
  // must report it rather than skip it.
  const std::string unreachable = dir.File("src.pdf/inside");
  EXPECT_FALSE(FlushFileSystems({unreachable}, &error));
  EXPECT_NE(error.find(unreachable), std::string::npos) << error;
}

// Does not follow links, so a symlink gives its own inode and not its target's. Inode numbers
// compare only within one file system, as here in one folder.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// A file that goes after the copy may be linked: only a plain file of this
// user with no other name; everything else is copied, and a taken name is
// refused as a copy would be.
TEST(PathsTest, LinkOrCopyLinksOnlyASoleNameAndCopiesTheRest) {
  test::TempDir dir;
  const std::string sole = dir.File("sole.pdf");
  ASSERT_TRUE(test::WriteTextFile(sole, "sole"));
  ASSERT_EQ(::chmod(sole.c_str(), 0640), 0);
  const std::string twice = dir.File("twice.pdf");
  ASSERT_TRUE(test::WriteTextFile(twice, "twice"));
  // A second hard link raises the file's link count to 2, so it is no longer a sole name.
  ASSERT_EQ(::link(twice.c_str(), dir.File("other-name.pdf").c_str()), 0);
  const std::string pointer = dir.File("pointer.pdf");
  ASSERT_EQ(::symlink(sole.c_str(), pointer.c_str()), 0);

  struct Case {
    std::string src;
    std::string dst;
    bool linked;
    std::string contents;
  };
  const Case cases[] = {
      {sole, dir.File("sole-into.pdf"), true, "sole"},
      {twice, dir.File("twice-into.pdf"), false, "twice"},
      {pointer, dir.File("pointer-into.pdf"), false, "sole"},  // the file it points at, not the link
  };
  std::string error;
  for (const Case& c : cases) {
    int why = 0;
    ASSERT_TRUE(LinkOrCopyFile(c.src, c.dst, &error, &why)) << c.src << ": " << error;
    EXPECT_EQ(test::ReadTextFile(c.dst), c.contents) << c.src;
    // Equal inodes mean one file under two names, a hard link; different ones mean that the bytes
    // were copied.
    EXPECT_EQ(InodeOf(c.dst) == InodeOf(c.src), c.linked) << c.src;
    // symlink_status looks at the name itself, so a copied symlink would fail here even though its
    // contents read correctly.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.dst))) << c.dst;
    EXPECT_TRUE(fs::exists(fs::symlink_status(c.src))) << "the source stays for its owner to remove: " << c.src;
  }
  EXPECT_EQ(ModeOf(dir.File("sole-into.pdf")), 0640u);

  // A name that is taken stays as it is, whether linking or copying.
  ASSERT_TRUE(test::WriteTextFile(dir.File("taken.pdf"), "kept"));
  for (const std::string& src : {dir.File("pointer.pdf"), dir.File("sole-into.pdf")}) {
    int why = 0;
    EXPECT_FALSE(LinkOrCopyFile(src, dir.File("taken.pdf"), &error, &why)) << src;
    EXPECT_EQ(why, EEXIST) << src;
    EXPECT_NE(error.find(dir.File("taken.pdf")), std::string::npos) << error;
  }
  EXPECT_EQ(test::ReadTextFile(dir.File("taken.pdf")), "kept");
  int why = 0;
  EXPECT_FALSE(LinkOrCopyFile(dir.File("missing.pdf"), dir.File("new.pdf"), &error, &why));
  EXPECT_EQ(why, ENOENT);
  // A missing source must not leave an empty destination behind.
  EXPECT_FALSE(fs::exists(dir.File("new.pdf")));
}

// Where the two folders are on different file systems the bytes are copied.
TEST(PathsTest, LinkOrCopyCopiesAcrossFileSystems) {
  test::TempDir dir;
  const std::string src = dir.File("scan.pdf");
  ASSERT_TRUE(test::WriteTextFile(src, "scan"));
  const fs::path other = "/dev/shm";
  struct stat here {}, there {};
  // Equal device numbers mean one file system, where a hard link could succeed and the fallback to
  // copying would not be reached.
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev ||
      ::access(other.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at " << other;
  }
  // The process id keeps runs at the same time apart; a name already taken would be refused.
  const std::string dst = (other / ("tessel-link-test-" + std::to_string(::getpid()) + ".pdf")).string();
  std::string error;
  ASSERT_TRUE(LinkOrCopyFile(src, dst, &error)) << error;
  EXPECT_EQ(test::ReadTextFile(dst), "scan");
  EXPECT_TRUE(fs::exists(src));
  // Lies outside the temporary folder, so TempDir does not remove it.
  fs::remove(dst);
}

TEST(PathsTest, ResolvesInsideFollowsLinksToTheirEnd) {
  test::TempDir dir;
  const std::string folder = dir.File("docs");
  fs::create_directories(folder + "/12");
  ASSERT_TRUE(test::WriteTextFile(folder + "/12/scan.pdf", "scan"));
  ASSERT_TRUE(test::WriteTextFile(dir.File("outside.pdf"), "outside"));
  fs::create_symlink(folder + "/12/scan.pdf", folder + "/12/inner.pdf");
  fs::create_symlink(dir.File("outside.pdf"), folder + "/12/outer.pdf");
  // Leads back to the parent of docs: "docs/13/outside.pdf" begins with the folder's path but
  // really lies outside it.
  fs::create_directory_symlink(dir.path(), folder + "/13");
  fs::create_directory(dir.File("docs-other"));
  EXPECT_TRUE(ResolvesInside(folder + "/12/scan.pdf", folder));
  EXPECT_TRUE(ResolvesInside(folder + "/12/inner.pdf", folder));
  // The folder counts as inside itself, and a slash at the end of either argument changes nothing.
  EXPECT_TRUE(ResolvesInside(folder + "/", folder));
  EXPECT_TRUE(ResolvesInside(folder + "/12", folder + "/"));
  EXPECT_FALSE(ResolvesInside(folder + "/12/outer.pdf", folder));
  EXPECT_FALSE(ResolvesInside(folder + "/13/outside.pdf", folder));
  // Comparing only the beginning of the text would accept "docs-other" for "docs"; the match has
  // to end at a separator.
  EXPECT_FALSE(ResolvesInside(dir.File("docs-other"), folder)) << "a name that only begins alike";
  // What cannot be resolved is not inside, whether the path or the folder is missing.
  EXPECT_FALSE(ResolvesInside(folder + "/12/missing.pdf", folder));
  EXPECT_FALSE(ResolvesInside(folder, dir.File("missing")));
}

TEST(PathsTest, SameDirTellsOneFolderUnderTwoNames) {
  test::TempDir dir;
  fs::create_directories(dir.File("a/b"));
  fs::create_directory_symlink(dir.File("a"), dir.File("link"));
  ASSERT_TRUE(test::WriteTextFile(dir.File("a/file"), "x"));
  EXPECT_TRUE(SameDir(dir.File("a"), dir.File("link")));
  EXPECT_TRUE(SameDir(dir.File("a"), dir.File("a/b/..")));
  EXPECT_FALSE(SameDir(dir.File("a"), dir.File("a/b")));
  // The same path twice is still false, because it names a file.
  EXPECT_FALSE(SameDir(dir.File("a/file"), dir.File("a/file")));
  EXPECT_FALSE(SameDir(dir.File("a"), dir.File("missing")));
}

TEST(PathsTest, SameFileOrContentTellsOneFileAndEqualBytes) {
  test::TempDir dir;
  const std::string big(200000, 'x');
  std::string bigOther = big;
  // Index 150000 lies past 128 KiB (131072), and the length stays equal, so only reading on finds
  // the difference.
  bigOther[150000] = 'y';  // differs beyond the first block read
  struct Case {
    // Also the stem of the two file names, so it must be unique among the cases.
    const char* name;
    std::optional<std::string> a, b;  // nothing: no such file
    bool linked;
    bool same;
  } cases[] = {
      {"one file, two names", "scan", std::nullopt, true, true},
      {"equal bytes", "scan", "scan", false, true},
      {"both empty", "", "", false, true},
      {"other bytes", "scan", "scam", false, false},
      {"other length", "scan", "scan2", false, false},
      {"differ late in a large file", big, bigOther, false, false},
      {"equal large files", big, big, false, true},
      {"the second missing", "scan", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    const std::string a = dir.File(std::string(c.name) + ".a");
    const std::string b = dir.File(std::string(c.name) + ".b");
    // Dereferenced unchecked: each case must give `a`, while `b` may be empty.
    ASSERT_TRUE(test::WriteTextFile(a, *c.a));
    // The linked case leaves `b` empty, since writing through one name would change the file under
    // both.
    if (c.linked) fs::create_hard_link(a, b);
    if (c.b) {
      ASSERT_TRUE(test::WriteTextFile(b, *c.b));
    }
    EXPECT_EQ(SameFileOrContent(a, b), c.same) << c.name;
  }
  EXPECT_FALSE(SameFileOrContent(dir.path().string(), dir.path().string()));  // a folder is no file
}

TEST(PathsTest, RenameNeverReplaces) {
  test::TempDir dir;
  const std::string src = dir.File("a.pdf");
  const std::string dst = dir.File("b.pdf");
  ASSERT_TRUE(test::WriteTextFile(src, "first"));
  std::string error;
  ASSERT_TRUE(RenameFile(src, dst, &error)) << error;
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(test::ReadTextFile(dst), "first");

  // The first rename took the source away, so a new one is needed, with other bytes to tell the
  // two files apart.
  ASSERT_TRUE(test::WriteTextFile(src, "second"));
  EXPECT_FALSE(RenameFile(src, dst, &error));
  EXPECT_NE(error.find(dst), std::string::npos) << error;
  // A refused rename must lose neither file.
  EXPECT_EQ(test::ReadTextFile(src), "second");
  EXPECT_EQ(test::ReadTextFile(dst), "first");

  EXPECT_FALSE(RenameFile(dir.File("missing.pdf"), dir.File("c.pdf"), &error));
  EXPECT_FALSE(fs::exists(dir.File("c.pdf")));
}

TEST(PathsTest, RenameAcrossFileSystemsCopiesThenRemoves) {
  test::TempDir dir;
  const fs::path other_root = "/dev/shm";
  struct stat here {};
  struct stat there {};
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat(other_root.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system to rename across";
  }
  std::string pattern = (other_root / "tessel-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer; `pattern` is
  // the real path afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;

  const std::string src = dir.File("doc.pdf");
  const std::string dst = (other / "doc.pdf").string();
  const std::string taken = (other / "taken.pdf").string();
  ASSERT_TRUE(test::WriteTextFile(src, "document"));
  ASSERT_TRUE(test::WriteTextFile(taken, "kept"));
  std::string error;
  // The refusal is tried first, because the successful rename below uses up the source. It must
  // not remove the source without having copied it.
  EXPECT_FALSE(RenameFile(src, taken, &error));
  EXPECT_EQ(test::ReadTextFile(taken), "kept");
  EXPECT_TRUE(fs::exists(src));

  // A plain rename fails with EXDEV between file systems, so this passes only by copying and
  // removing.
  EXPECT_TRUE(RenameFile(src, dst, &error)) << error;
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(test::ReadTextFile(dst), "document");
  fs::remove_all(other);
}

TEST(PathsTest, DbDirectoryFromEnvironmentOrWorkingDirectory) {
  const char* saved = std::getenv("CLINORA_DBDIR");
  // Copied at once, since setenv may invalidate the pointer from getenv. The optional keeps a
  // variable that was unset apart from one set to "".
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;

  ::setenv("CLINORA_DBDIR", "/srv/practice/", 1);
  EXPECT_EQ(DbDirectory(), "/srv/practice");
  ::setenv("CLINORA_DBDIR", "", 1);
  // An empty value counts as unset.
  EXPECT_EQ(DbDirectory(), WorkingDirectory());
  ::unsetenv("CLINORA_DBDIR");
  EXPECT_EQ(DbDirectory(), fs::current_path().string());

  // If the variable was unset before, the unsetenv above has already restored that.
  if (previous) ::setenv("CLINORA_DBDIR", previous->c_str(), 1);
}

}  // namespace
}  // namespace tessel
