// Copies a killed run left in INTO's folders: each is noted before it is
// made, the next merge removes those no record names and keeps the others,
// and the notes of a commit go only once that commit is on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"
#include "transfer/copy_notes.h"
#include "transfer/patient_files.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// A commit of the open transaction as the driver sees it: its afterCommit
// steps, then (when `durable`) what waits for its flush.
void Commit(MergeContext& ctx, bool durable) {
  for (const auto& step : ctx.Pending.afterCommit) step();
  if (durable) {
    for (const std::string& drop : ctx.Pending.droppedWhenDurable) fs::remove(drop);
  }
  ctx.Pending.Clear();
}

TEST_F(MergeTest, CopiesOfAnUnfinishedRunGoUnlessARecordNamesThemOrTheyAreNotTheCopy) {
  const std::string source = dir.File("source.pdf");
  ASSERT_TRUE(WriteTextFile(source, "scan"));
  const std::string kept = dir.File("kept.pdf");
  const std::string orphan = dir.File("orphan.pdf");
  const std::string photo = dir.File("photo.jpg");
  const std::string other = dir.File("other.pdf");  // a name taken meanwhile by another file
  for (const std::string& file : {kept, orphan, photo}) ASSERT_TRUE(WriteTextFile(file, "scan"));
  ASSERT_TRUE(WriteTextFile(other, "someone else's"));
  NoteCopy(ctx(), Kind::Document, 7, "kept.pdf", kept, source);
  NoteCopy(ctx(), Kind::Document, 7, "orphan.pdf", orphan, source);
  NoteCopy(ctx(), Kind::Photo, 7, "photo.jpg", photo, source);
  NoteCopy(ctx(), Kind::Document, 7, "other.pdf", other, source);
  NoteCopy(ctx(), Kind::Document, 7, "gone.pdf", dir.File("gone.pdf"), source);
  // The kill: the account's transaction never ended, and one record of it
  // had been committed by an earlier transaction.
  ctx().Pending.Clear();
  Record document(Kind::Document);
  document.Set(col::DDOC_PATID, 7);
  document.Set(col::DDOC_FILENAME, "kept.pdf");
  Insert(into(), document);

  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(photo));
  EXPECT_EQ(ReadTextFile(other), "someone else's");
  EXPECT_TRUE(Logged("*** UNFINISHED COPY REMOVED : " + orphan));
  // The notes are forgotten: a second start removes nothing more.
  ASSERT_TRUE(WriteTextFile(orphan, "scan"));
  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(fs::exists(orphan));
}

// A kill can cut the last note anywhere: a note short of its fields names no
// copy, nor does one cut inside the source's name. Names with a '%' come
// back as they were written.
TEST_F(MergeTest, ANoteCutShortRemovesNothingAndNamesWithAPercentComeBack) {
  const std::string source = dir.File("source 100%41.pdf");
  ASSERT_TRUE(WriteTextFile(source, "scan"));
  const std::string copy = dir.File("copy 100%41.pdf");
  const std::string notes = dir.File(".tessel-unfinished-copies");
  NoteCopy(ctx(), Kind::Document, 7, "copy 100%41.pdf", copy, source);
  ctx().Pending.Clear();
  const std::string line = ReadTextFile(notes);
  ASSERT_FALSE(line.empty());
  ASSERT_EQ(line.back(), '\n');
  for (size_t cut = 0; cut + 1 < line.size(); ++cut) {
    SCOPED_TRACE(line.substr(0, cut));
    ASSERT_TRUE(WriteTextFile(copy, "scan"));
    ASSERT_TRUE(WriteTextFile(notes, line.substr(0, cut)));
    RemoveUnrecordedCopies(ctx());
    EXPECT_TRUE(fs::exists(copy));
  }
  // Only the line's end is missing: the note is whole.
  ASSERT_TRUE(WriteTextFile(notes, line.substr(0, line.size() - 1)));
  RemoveUnrecordedCopies(ctx());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(Logged("*** UNFINISHED COPY REMOVED : " + copy));

  // A record names the copy by the name as written.
  ASSERT_TRUE(WriteTextFile(copy, "scan"));
  ASSERT_TRUE(WriteTextFile(notes, line));
  Record document(Kind::Document);
  document.Set(col::DDOC_PATID, 7);
  document.Set(col::DDOC_FILENAME, "copy 100%41.pdf");
  Insert(into(), document);
  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(MergeTest, TheNotesOfACommitGoOnlyOnceItIsOnDisk) {
  const std::string source = dir.File("source.pdf");
  ASSERT_TRUE(WriteTextFile(source, "scan"));
  struct Case {
    const char* name;
    bool durable;      // the commit's flush was done before the program ended
    bool copyRemoved;  // what the next start does with the copy no record names
  } cases[] = {
      {"on disk", true, false},
      // A power loss took the commit back: the copy has no record any more.
      {"lost with the power", false, true},
  };
  for (const Case& c : cases) {
    const std::string copy = dir.File(std::string(c.name) + ".pdf");
    ASSERT_TRUE(WriteTextFile(copy, "scan"));
    NoteCopy(ctx(), Kind::Document, 7, c.name, copy, source);
    NoteCopy(ctx(), Kind::Document, 7, c.name, copy, source);  // a second copy of the transaction
    Commit(ctx(), c.durable);
    RemoveUnrecordedCopies(ctx());
    EXPECT_EQ(fs::exists(copy), !c.copyRemoved) << c.name;
  }
}

TEST_F(MergeTest, TheNotesOfAnAccountRolledBackStayUntilALaterCommitIsOnDisk) {
  const std::string source = dir.File("source.pdf");
  ASSERT_TRUE(WriteTextFile(source, "scan"));
  const std::string first = dir.File("first.pdf");
  const std::string second = dir.File("second.pdf");
  ASSERT_TRUE(WriteTextFile(first, "scan"));
  NoteCopy(ctx(), Kind::Document, 7, "first.pdf", first, source);
  const PendingCommit::Mark mark = ctx().Pending.Now();
  // The second account of the transaction is rolled back alone; the first
  // one's note must stay with its transaction.
  NoteCopy(ctx(), Kind::Document, 8, "second.pdf", second, source);
  ctx().Pending.RolledBackTo(mark);
  ctx().Pending.Clear();  // killed before the commit
  RemoveUnrecordedCopies(ctx());
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(MergeTest, EachFreeNameIsNotedBeforeTheCopyIsTriedThere) {
  const std::string source = dir.File("p1.jpg");
  ASSERT_TRUE(WriteTextFile(source, "photo"));
  const std::string folder = dir.File("into");
  fs::create_directory(folder);
  ASSERT_TRUE(WriteTextFile(folder + "/p1.jpg", "taken"));
  fs::create_symlink(folder + "/nowhere", folder + "/1-p1.jpg");  // a dangling link holds its name too
  std::vector<std::string> noted;
  const FileCopy copy = CopyIntoFolder(source, folder, "p1.jpg", 99, 258, Source::Kept, false,
                                       [&](const std::string& name, const std::string& path) {
                                         EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
                                         noted.push_back(name);
                                       });
  ASSERT_EQ(copy.outcome, FileCopy::Outcome::Copied) << copy.reason;
  EXPECT_EQ(copy.name, "2-p1.jpg");
  EXPECT_EQ(noted, std::vector<std::string>{"2-p1.jpg"});
  EXPECT_EQ(ReadTextFile(folder + "/p1.jpg"), "taken");
}

}  // namespace
}  // namespace tessel::test
