// Photos of moved patients: copied into INTO's photo folder under the first
// free name, never over a file, with the log lines of a missing photo, a
// failed copy and a name that could leave the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/merge/patient_files_fixture.h"
#include "transfer/patient_files.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Each test puts photo files on disk and PATPICT rows naming them into FROM, runs the merge, and
// checks INTO's PATPICT rows, the files in its photo folder and the log. The constructor has
// already added the FROM patient, so a test adds only photos. Whatever the run should meet, such
// as taken names, folder permissions or context options, must be in place before Run(). The last
// test runs no merge: it hands made-up copy results straight to StopsTheRun.
class PhotosTest : public FilesTest {
 protected:
  PhotosTest() { fromPatient = AddFromPatient(AddFromAccount(), {}); }

  // Makes both halves of a photo, the file and its row. A test that wants a row whose file is
  // missing or unusual calls AddPhoto alone.
  void AddFromPhoto(const std::string& name, const std::string& text) {
    WriteFile(FromPhoto(name), text);
    AddPhoto(from(), fromPatient, name);
  }

  int64_t fromPatient = 0;
};

template <typename Case>
class PhotosCase : public PhotosTest, public ::testing::WithParamInterface<Case> {};

struct TakenCase {
  // Each is written before the run with a text that holds its own name, so an overwritten or
  // swapped file shows when it is read back.
  std::vector<std::string> taken;  // names INTO's photo folder holds
  bool reportInfo;
  std::string expected;
};
using TakenPhotoName = PhotosCase<TakenCase>;

TEST_P(TakenPhotoName, GivesTheCopyTheFirstFreeNumberAndItsRecordTheName) {
  const TakenCase& c = GetParam();
  if (c.reportInfo) ctx().Tasks.Set(Task::ReportInfo, true);
  for (const std::string& name : c.taken) WriteFile(IntoPhoto(name), "INTO's own " + name);
  AddFromPhoto("p1.jpg", "FROM photo");
  // Must be asked before Run(), which gives this id to the moved patient.
  const int64_t newId = NextIntoPatientId();
  Run();

  const Record photo = OneRow(into(), Kind::Photo, "1 = 1");
  EXPECT_EQ(photo.Text(col::PPIC_FILENAME), c.expected);
  EXPECT_EQ(photo.Long(col::PPIC_PATID), newId);
  EXPECT_EQ(photo.Text(col::PPIC_CAPTION), "Smile");
  EXPECT_EQ(ReadTextFile(IntoPhoto(c.expected)), "FROM photo");
  for (const std::string& name : c.taken) EXPECT_EQ(ReadTextFile(IntoPhoto(name)), "INTO's own " + name);
  EXPECT_EQ(ReadTextFile(FromPhoto("p1.jpg")), "FROM photo") << "a photo is copied, not moved";
  // Comparing two booleans checks the absence of the line too: a copy renamed without Report Info,
  // or one that kept its name, must not log it.
  EXPECT_EQ(Logged("000001 PHOTOS RENAMED : " + IntoPhoto(c.expected)), c.reportInfo && c.expected != "p1.jpg");
}

// In the last case 1 and 3 are taken and 2 is free, so the copy fills the gap instead of taking 4,
// the number after the highest.
INSTANTIATE_TEST_SUITE_P(Names, TakenPhotoName,
                         ::testing::Values(TakenCase{{}, true, "p1.jpg"}, TakenCase{{"p1.jpg"}, true, "1-p1.jpg"},
                                           TakenCase{{"p1.jpg"}, false, "1-p1.jpg"},
                                           TakenCase{{"p1.jpg", "1-p1.jpg", "3-p1.jpg"}, true, "2-p1.jpg"}));

TEST_F(PhotosTest, APhotoWithEveryNumberedNameTakenIsLoggedAndNothingIsWrittenOver) {
  WriteFile(IntoPhoto("p1.jpg"), "INTO's own");
  // With the plain name this makes 100 files, every name the copy may try; the count below shows
  // that no further one was added.
  for (int n = 1; n <= 99; ++n) WriteFile(IntoPhoto(std::to_string(n) + "-p1.jpg"), "INTO's own");
  AddFromPhoto("p1.jpg", "FROM photo");
  Run();

  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
  EXPECT_EQ(FilesUnder(intoPhotos).size(), 100u);
  for (const std::string& name : FilesUnder(intoPhotos)) EXPECT_EQ(ReadTextFile(IntoPhoto(name)), "INTO's own");
  EXPECT_TRUE(Logged("000001 CAN'T COPY FILE : " + FromPhoto("p1.jpg") + " TO " + IntoPhoto("p1.jpg") +
                     " : no free name: p1.jpg and 1-p1.jpg to 99-p1.jpg are taken"));
}

struct MissingCase {
  bool matched;
  bool reportInfo;
};
using MissingPhoto = PhotosCase<MissingCase>;

TEST_P(MissingPhoto, IsLoggedForAMatchedPatientOrWithReportInfo) {
  const MissingCase& c = GetParam();
  // The INTO patient is made from the same default fields as the FROM one, so with matching on the
  // run pairs them instead of adding a patient.
  if (c.matched) {
    ctx().MergePatients = 'Y';
    AddIntoPatient(AddIntoAccount(), {});
  }
  if (c.reportInfo) ctx().Tasks.Set(Task::ReportInfo, true);
  AddPhoto(from(), fromPatient, "gone.jpg");
  AddFromPhoto("here.jpg", "here");
  Run();

  // The missing photo comes first, so this row also shows that the run goes on to the next photo
  // and writes no record for the one without a file.
  const Record photo = OneRow(into(), Kind::Photo, "1 = 1");
  EXPECT_EQ(photo.Text(col::PPIC_FILENAME), "here.jpg");
  const std::vector<std::string> lines = LogLines();
  const std::string line = "CAN'T FIND FILE : " + FromPhoto("gone.jpg");
  const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(line); });
  EXPECT_EQ(logged, c.matched || c.reportInfo);
}

INSTANTIATE_TEST_SUITE_P(Conditions, MissingPhoto,
                         ::testing::Values(MissingCase{false, false}, MissingCase{false, true}, MissingCase{true, false}));

TEST_F(PhotosTest, NamesAndLinksThatLeadOutOfThePhotoFolderAreRefused) {
  // Where "../outside.jpg" of the FROM photo folder would lead.
  WriteFile(fromDir + "data/outside.jpg", "not a photo of the patient");
  // A parent folder, a subfolder with either slash, a drive prefix and a control character: each
  // is refused by its name alone, before any copy.
  for (const char* name : {"../outside.jpg", "a/b.jpg", "a\\b.jpg", "D:p.jpg", "p\r.jpg"}) {
    AddPhoto(from(), fromPatient, name);
  }
  // The link's own name is harmless and passes the name check. It is refused only at the copy,
  // once its target proves to lie outside the folder, hence the different log line below.
  fs::create_symlink(fromDir + "data/outside.jpg", FromPhoto("linked.jpg"));
  AddPhoto(from(), fromPatient, "linked.jpg");
  Run();

  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
  EXPECT_EQ(FilesUnder(intoPhotos), std::vector<std::string>{});
  // As the log shows them: a backslash is doubled and the carriage return becomes the two
  // characters \r, so a name cannot break the log line.
  for (const char* shown : {"../outside.jpg", "a/b.jpg", "a\\\\b.jpg", "D:p.jpg", "p\\r.jpg"}) {
    EXPECT_TRUE(Logged("000001 *** PHOTO NAME REFUSED : " + std::string(shown))) << shown;
  }
  EXPECT_TRUE(Logged("000001 CAN'T COPY FILE : " + FromPhoto("linked.jpg") + " TO " + IntoPhoto("linked.jpg") +
                     " : a link leads out of " + fromPhotos));
  EXPECT_EQ(ReadTextFile(fromDir + "data/outside.jpg"), "not a photo of the patient");
}

TEST_F(PhotosTest, AFailedCopyIsLoggedWithItsReasonAndTheRunGoesOn) {
  AddFromPhoto("p1.jpg", "FROM photo");
  // Without write permission on the folder no file can be created in it, though it can still be
  // listed.
  ASSERT_EQ(::chmod(intoPhotos.c_str(), 0555), 0);
  {
    // Root would pass the folder's mode, so the check is held for the run alone; the block ends it
    // before the mode is set back.
    PermissionsHold permissions;
    Run();
  }
  ::chmod(intoPhotos.c_str(), 0755);

  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
  EXPECT_EQ(FilesUnder(intoPhotos), std::vector<std::string>{});
  EXPECT_TRUE(Logged("000001 CAN'T COPY FILE : " + FromPhoto("p1.jpg") + " TO " + IntoPhoto("p1.jpg") +
                     " : cannot create " + IntoPhoto("p1.jpg") + ": Permission denied"));
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
}

TEST_F(PhotosTest, ARecordThatCannotBeWrittenTakesItsCopyAway) {
  // The insert fails only after the file has been copied, so the run has to remove the copy again
  // or leave a file that no record names.
  RefuseInserts(into(), "PATPICT", "TRUE", "photo refused by test");
  AddFromPhoto("p1.jpg", "FROM photo");
  Run();

  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : PATPICT p1.jpg : "));
  EXPECT_EQ(FilesUnder(intoPhotos), std::vector<std::string>{});
}

TEST_F(PhotosTest, WithoutDbDirectoryNoPhotoIsCopied) {
  ctx().DbDirectory = "";
  AddFromPhoto("p1.jpg", "FROM photo");
  Run();

  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
  // The patient is still moved; only the photos are left out.
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
}

// A full, read-only or failing disk would fail every later copy as well, so the run stops; a
// missing, forbidden or too large file concerns only itself. The last case has ENOSPC with the
// outcome Taken, which shows that the error number counts only for a failed copy.
TEST_F(PhotosTest, ACopyThatFailsForTheDisksReasonStopsTheRunAndOneThatFailsForItsOwnDoesNot) {
  struct Case {
    int errorNumber;
    FileCopy::Outcome outcome;
    bool stops;
  } cases[] = {
      {ENOSPC, FileCopy::Outcome::Failed, true},  {EDQUOT, FileCopy::Outcome::Failed, true},
      {EROFS, FileCopy::Outcome::Failed, true},   {EIO, FileCopy::Outcome::Failed, true},
      {ENOENT, FileCopy::Outcome::Failed, false}, {EACCES, FileCopy::Outcome::Failed, false},
      {EFBIG, FileCopy::Outcome::Failed, false},  {ENOSPC, FileCopy::Outcome::Taken, false},
  };
  for (const Case& c : cases) {
    // All cases share one context, so a reason kept from the case before would spoil the check
    // that a copy which does not stop the run leaves this empty.
    ctx().FileFailure.clear();
    FileCopy copy;
    copy.outcome = c.outcome;
    copy.errorNumber = c.errorNumber;
    copy.reason = std::string("cannot create x: ") + std::strerror(c.errorNumber);
    EXPECT_EQ(StopsTheRun(ctx(), copy), c.stops) << copy.reason;
    EXPECT_EQ(ctx().FileFailure, c.stops ? copy.reason : "") << copy.reason;
  }
}

}  // namespace
}  // namespace tessel::test
