// Copies a killed run left in INTO's folders: the next merge removes those no
// record names and keeps the others.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/merge/merge_fixture.h"
#include "transfer/copy_notes.h"

namespace tessel::test {
namespace {

TEST_F(MergeTest, CopiesOfAnUnfinishedRunGoUnlessARecordNamesThem) {
  const std::string kept = dir.File("kept.pdf");
  const std::string orphan = dir.File("orphan.pdf");
  const std::string photo = dir.File("photo.jpg");
  for (const std::string& file : {kept, orphan, photo}) ASSERT_TRUE(WriteTextFile(file, "x"));
  NoteCopy(ctx(), Kind::Document, 7, "kept.pdf", kept);
  NoteCopy(ctx(), Kind::Document, 7, "orphan.pdf", orphan);
  NoteCopy(ctx(), Kind::Photo, 7, "photo.jpg", photo);
  NoteCopy(ctx(), Kind::Document, 7, "gone.pdf", dir.File("gone.pdf"));
  // The kill: the account's transaction never ended, and one record of it
  // had been committed by an earlier transaction.
  ctx().Pending.Clear();
  Record document(Kind::Document);
  document.Set(col::DDOC_PATID, 7);
  document.Set(col::DDOC_FILENAME, "kept.pdf");
  Insert(into(), document);

  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_FALSE(std::filesystem::exists(photo));
  EXPECT_TRUE(Logged("*** UNFINISHED COPY REMOVED : " + orphan));
  // The notes are forgotten: a second start removes nothing more.
  ASSERT_TRUE(WriteTextFile(orphan, "x"));
  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(std::filesystem::exists(orphan));
}

TEST_F(MergeTest, TheNotesOfATransactionGoWhenItEnds) {
  const std::string copy = dir.File("copy.pdf");
  ASSERT_TRUE(WriteTextFile(copy, "x"));
  NoteCopy(ctx(), Kind::Document, 7, "copy.pdf", copy);
  for (const auto& step : ctx().Pending.afterCommit) step();
  ctx().Pending.Clear();
  RemoveUnrecordedCopies(ctx());
  EXPECT_TRUE(std::filesystem::exists(copy));  // committed: its note is gone
}

}  // namespace
}  // namespace tessel::test
