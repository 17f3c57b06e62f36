// Documents of moved patients: the folders and tabs they move to, numbered
// names for a matched patient, and that a document is never lost or written
// over: names that would leave their folder, links out of it, failed copies,
// records that cannot be written and rolled-back accounts all leave it in
// FROM.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/merge/patient_files_fixture.h"
#include "platform/util/paths.h"
#include "tests/support/query_plan.h"
#include "transfer/documents.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// The practices start with one tab each and one FROM patient. That patient is new to INTO unless a
// test calls MatchedIntoPatient. Tests lay out files and records, call Run once and then look at
// both practices, both folders and the log.
class DocumentsTest : public FilesTest {
 protected:
  DocumentsTest() {
    intoDefaultTab = AddTab(into(), "General", 0, "DefaultTab");
    fromTab = AddTab(from(), "Insurance", 1, "INS");
    fromPatient = AddFromPatient(AddFromAccount(), {});
  }

  // A FROM document of the patient with its file.
  int64_t AddFromDocument(const std::string& name, const std::string& text, int64_t tab = 0) {
    // The file and its record are made together. Tests that need one without the other, or a link
    // in the file's place, call AddDocument or WriteFile directly. A tab of 0 stands for the FROM
    // tab made in the constructor.
    WriteFile(FromDocument(fromPatient, name), text);
    return AddDocument(from(), fromPatient, name, tab ? tab : fromTab);
  }

  // Makes the FROM patient one that matches an INTO patient; returns its id.
  int64_t MatchedIntoPatient() {
    // Both patients are made from the same default fields, which is what lets them match. The
    // setting has to be on before Run.
    ctx().MergePatients = 'Y';
    return AddIntoPatient(AddIntoAccount(), {});
  }

  std::vector<Record> IntoDocuments() { return Rows(into(), Kind::Document); }

  int64_t intoDefaultTab = 0, fromTab = 0, fromPatient = 0;
};

// Each case on practices of its own.
template <typename Case>
class DocumentsCase : public DocumentsTest, public ::testing::WithParamInterface<Case> {};

struct TabCase {
  const char* intoTab;  // INTO's tab of the FROM tab's name, "" for none
  bool reportInfo;
};
using NewPatientDocuments = DocumentsCase<TabCase>;

// The FROM tab is called "Insurance". INTO's "INSURANCE" must be taken as the same tab, so case
// does not count; where INTO has no such tab, the run adds one.
TEST_P(NewPatientDocuments, MoveUnderTheIntoTabOfTheirTabsName) {
  const TabCase& c = GetParam();
  const int64_t intoTab = *c.intoTab ? AddTab(into(), c.intoTab) : 0;
  if (c.reportInfo) ctx().Tasks.Set(Task::ReportInfo, true);
  AddFromDocument("scan.pdf", "scan bytes");
  AddFromDocument("x.jpg", "x bytes");
  // The id has to be asked for before Run, since it is the one the run will give to the moved
  // patient.
  const int64_t newId = NextIntoPatientId();
  Run();

  const std::vector<Record> documents = IntoDocuments();
  ASSERT_EQ(documents.size(), 2u);
  int64_t expectedTab = intoTab;
  if (!*c.intoTab) {
    const Record added = OneRow(into(), Kind::DocumentTab, "DTAB_NAME = 'Insurance'");
    // Only the name crosses over: in INTO the added tab is neither a default tab nor the holder of
    // a key.
    EXPECT_EQ(added.Long(col::DTAB_DEFAULT), 0);
    EXPECT_EQ(added.Text(col::DTAB_KEY), "");
    expectedTab = added.Id();
  }
  // The default tab and one more, whether the test or the run put it there. Two documents of the
  // same FROM tab must not add it twice.
  EXPECT_EQ(CountRows(into(), "DMTAB"), 2);
  for (const Record& document : documents) {
    EXPECT_EQ(document.Long(col::DDOC_PATID), newId);
    EXPECT_EQ(document.Long(col::DDOC_TABID), expectedTab);
    EXPECT_EQ(document.Text(col::DDOC_DESC), "Scan");
  }
  EXPECT_EQ(documents[0].Text(col::DDOC_FILENAME), "scan.pdf");
  EXPECT_EQ(documents[1].Text(col::DDOC_FILENAME), "x.jpg");
  EXPECT_EQ(ReadTextFile(IntoDocument(newId, "scan.pdf")), "scan bytes");
  EXPECT_EQ(ReadTextFile(IntoDocument(newId, "x.jpg")), "x bytes");
  // A document is moved, not copied: after a committed run FROM no longer holds the file.
  EXPECT_FALSE(fs::exists(FromDocument(fromPatient, "scan.pdf")));
  EXPECT_FALSE(fs::exists(FromDocument(fromPatient, "x.jpg")));
  // The line is due only when a tab was really added and the report is switched on; the other two
  // cases must not log it.
  EXPECT_EQ(Logged("000001 NEW DOCUMENT TAB : Insurance"), !*c.intoTab && c.reportInfo);
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
}

INSTANTIATE_TEST_SUITE_P(Tabs, NewPatientDocuments,
                         ::testing::Values(TabCase{"INSURANCE", false}, TabCase{"", true}, TabCase{"", false}));

// `from` comes last and has a default, so only the case with another document name has to give it.
struct TakenCase {
  std::vector<std::string> taken;  // names INTO's patient folder holds
  std::string expected;
  std::string from = "scan.pdf";   // the FROM document's name
};
using MatchedPatientDocuments = DocumentsCase<TakenCase>;

TEST_P(MatchedPatientDocuments, ATakenNameGetsTheFirstFreeNumber) {
  const TakenCase& c = GetParam();
  const int64_t intoPatient = MatchedIntoPatient();
  // Each file holds its own name, so a file written over or swapped with another shows in its
  // text.
  for (const std::string& name : c.taken) WriteFile(IntoDocument(intoPatient, name), "INTO's own " + name);
  AddFromDocument(c.from, "FROM scan");
  Run();

  const Record document = OneRow(into(), Kind::Document, "DDOC_PATID = ?", {intoPatient});
  ASSERT_TRUE(document.valid());
  EXPECT_EQ(document.Text(col::DDOC_FILENAME), c.expected);
  EXPECT_EQ(ReadTextFile(IntoDocument(intoPatient, c.expected)), "FROM scan");
  for (const std::string& name : c.taken) {
    EXPECT_EQ(ReadTextFile(IntoDocument(intoPatient, name)), "INTO's own " + name) << "written over";
  }
  // The rename is logged exactly when the name changed; a document that keeps its name must not be
  // reported.
  EXPECT_EQ(Logged("DOC RENAMED : " + IntoDocument(intoPatient, c.expected)), c.expected != c.from);
  EXPECT_FALSE(fs::exists(FromDocument(fromPatient, c.from)));
}

// A name whose numbered form fills the name field exactly.
const std::string kLongName = std::string(249, 'a') + ".pdf";

// The number goes in front and counts up from 1 until a name is free. A taken "1-scan.pdf" does
// not matter while "scan.pdf" itself is free. The long name has 249 + 4 = 253 characters, so "1-"
// brings it to 255.
INSTANTIATE_TEST_SUITE_P(Names, MatchedPatientDocuments,
                         ::testing::Values(TakenCase{{"scan.pdf"}, "1-scan.pdf"},
                                           TakenCase{{"scan.pdf", "1-scan.pdf"}, "2-scan.pdf"},
                                           TakenCase{{"1-scan.pdf"}, "scan.pdf"},
                                           TakenCase{{kLongName}, "1-" + kLongName, kLongName}));

TEST_F(DocumentsTest, AMatchedPatientWithEveryNumberedNameTakenKeepsTheDocumentInFrom) {
  const int64_t intoPatient = MatchedIntoPatient();
  WriteFile(IntoDocument(intoPatient, "scan.pdf"), "INTO's own");
  // With the plain name this takes 101 names. The search ends at 100, so the document has nowhere
  // to go and must not replace any of them.
  for (int n = 1; n <= 100; ++n) WriteFile(IntoDocument(intoPatient, std::to_string(n) + "-scan.pdf"), "INTO's own");
  AddFromDocument("scan.pdf", "FROM scan");
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "scan.pdf")), "FROM scan");
  EXPECT_EQ(ReadTextFile(IntoDocument(intoPatient, "100-scan.pdf")), "INTO's own");
  EXPECT_TRUE(Logged("CAN'T MOVE DOCUMENT : " + FromDocument(fromPatient, "scan.pdf") + " TO " +
                     IntoDocument(intoPatient, "scan.pdf") +
                     " : no free name: scan.pdf and 1-scan.pdf to 100-scan.pdf are taken"));
}

using NewPatientTakenName = DocumentsCase<bool>;

// Numbered names are for matched patients only. A new patient's folder should hold nothing yet, so
// a file already there leaves the document in FROM under its own name.
TEST_P(NewPatientTakenName, LeavesTheDocumentInFrom) {
  const bool reportInfo = GetParam();
  if (reportInfo) ctx().Tasks.Set(Task::ReportInfo, true);
  const int64_t newId = NextIntoPatientId();
  // The file lies in the folder of an id that no patient has yet, as something left behind would.
  WriteFile(IntoDocument(newId, "scan.pdf"), "left from before");
  AddFromDocument("scan.pdf", "FROM scan");
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(ReadTextFile(IntoDocument(newId, "scan.pdf")), "left from before");
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "scan.pdf")), "FROM scan");
  const std::string line = "000001 CAN'T MOVE DOCUMENT : " + FromDocument(fromPatient, "scan.pdf") + " TO " +
                           IntoDocument(newId, "scan.pdf") + " ";
  const std::vector<std::string> lines = LogLines();
  // The whole line is compared, up to the blank at its end, so no reason may follow the path.
  // Without the report switched on, the document stays in FROM with no such line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line), reportInfo ? 1 : 0);
  EXPECT_FALSE(Logged("DOC RENAMED"));
}

INSTANTIATE_TEST_SUITE_P(ReportInfo, NewPatientTakenName, ::testing::Bool());

TEST_F(DocumentsTest, AGoneOrUnnamedTabGivesTheDefaultTabAndMissingOrDeletedDocumentsStay) {
  ctx().Tasks.Set(Task::ReportInfo, true);
  const int64_t unnamed = AddTab(from(), "");
  // No FROM tab has the id 99, so this document's tab cannot be looked up at all, while the next
  // one's tab exists but has no name.
  AddFromDocument("gone.pdf", "1", 99);
  AddFromDocument("unnamed.pdf", "2", unnamed);
  // This record has no file. The last document below is the opposite: its file is there, but its
  // record is marked deleted.
  AddDocument(from(), fromPatient, "missing.pdf", fromTab);
  WriteFile(FromDocument(fromPatient, "deleted.pdf"), "3");
  AddDocument(from(), fromPatient, "deleted.pdf", fromTab, 1);
  Run();

  const std::vector<Record> documents = IntoDocuments();
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].Text(col::DDOC_FILENAME), "gone.pdf");
  EXPECT_EQ(documents[1].Text(col::DDOC_FILENAME), "unnamed.pdf");
  for (const Record& document : documents) EXPECT_EQ(document.Long(col::DDOC_TABID), intoDefaultTab);
  EXPECT_TRUE(Logged("000001 MISSING DOCUMENT : " + FromDocument(fromPatient, "missing.pdf")));
  EXPECT_TRUE(fs::exists(FromDocument(fromPatient, "deleted.pdf")));
  // FROM's "Insurance" tab is not added either: the two records that use it are the missing and
  // the deleted one, and neither moves.
  EXPECT_EQ(CountRows(into(), "DMTAB"), 1) << "no tab added for them";
}

TEST_F(DocumentsTest, NamesThatCouldLeaveTheFolderAreRefusedAndLogged) {
  // Where "../outside.pdf" of the FROM patient's folder would lead.
  const std::string outside = fromDocuments + "outside.pdf";
  WriteFile(outside, "not the patient's");
  // `shown` is the name as the log writes it: a backslash is doubled, and a line break or a tab
  // becomes a backslash and a letter. A name can therefore not split a log line or start one of
  // its own.
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"../outside.pdf", "../outside.pdf"}, {"sub/inner.pdf", "sub/inner.pdf"}, {"sub\\inner.pdf", "sub\\\\inner.pdf"},
      {"C:evil.pdf", "C:evil.pdf"},         {"/etc/passwd", "/etc/passwd"},     {"..", ".."},
      {"bad\nname.pdf", "bad\\nname.pdf"}, {"tab\tname.pdf", "tab\\tname.pdf"},
  };
  for (const Case& c : cases) AddDocument(from(), fromPatient, c.name, fromTab);
  // Added after the refused names, so its move shows that a refusal does not end the patient's
  // other documents.
  AddFromDocument("good.pdf", "good");
  Run();

  const std::vector<Record> documents = IntoDocuments();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].Text(col::DDOC_FILENAME), "good.pdf");
  for (const Case& c : cases) EXPECT_TRUE(Logged("000001 *** DOCUMENT NAME REFUSED : " + c.shown)) << c.shown;
  EXPECT_EQ(ReadTextFile(outside), "not the patient's");
  // The list covers the whole INTO folder, so a file put under "sub" or beside the patient's
  // folder would show up too.
  EXPECT_EQ(FilesUnder(intoDocuments), std::vector<std::string>{"1/good.pdf"});
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find('\t'), std::string::npos) << line;
}

// Where the link sits: in place of the document, in place of the FROM patient's folder, or in
// place of the new patient's folder in INTO.
enum class LinkedOut { File, FromFolder, IntoFolder };
using DocumentLinks = DocumentsCase<LinkedOut>;

TEST_P(DocumentLinks, OutOfTheDocumentFoldersAreNotFollowed) {
  const std::string out = dir.File("out");
  WriteFile(out + "/secret.pdf", "secret");
  const int64_t newId = NextIntoPatientId();
  // The file name "x" is a dummy; only the folder part of the path is used.
  const std::string fromFolder = fs::path(FromDocument(fromPatient, "x")).parent_path().string();
  switch (GetParam()) {
    case LinkedOut::File:
      fs::create_directories(fromFolder);
      fs::create_symlink(out + "/secret.pdf", FromDocument(fromPatient, "secret.pdf"));
      break;
    case LinkedOut::FromFolder:
      // The link takes the place of the patient's folder, so nothing may have created that folder
      // before. This is why the record is added on its own below and not with AddFromDocument,
      // which would write a file there first.
      fs::create_directory_symlink(out, fromFolder);
      break;
    case LinkedOut::IntoFolder:
      // Here the source is an ordinary file and only the target leads out. Both files are called
      // secret.pdf but differ in text, so a copy made through the link would change what is read
      // back from `out`.
      WriteFile(FromDocument(fromPatient, "secret.pdf"), "FROM's");
      fs::create_directory_symlink(out, fs::path(IntoDocument(newId, "x")).parent_path());
      break;
  }
  AddDocument(from(), fromPatient, "secret.pdf", fromTab);
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(ReadTextFile(out + "/secret.pdf"), "secret");
  EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"secret.pdf"});
  EXPECT_TRUE(fs::exists(FromDocument(fromPatient, "secret.pdf")));
  // The reason names the folder that was left: INTO's when the target is the link, FROM's in the
  // other two cases.
  const std::string& folder = GetParam() == LinkedOut::IntoFolder ? intoDocuments : fromDocuments;
  EXPECT_TRUE(Logged("000001 CAN'T MOVE DOCUMENT : " + FromDocument(fromPatient, "secret.pdf") + " TO " +
                     IntoDocument(newId, "secret.pdf") + " : a link leads out of " + folder))
      << ReadTextFile(dir.File("run.log"));
}

INSTANTIATE_TEST_SUITE_P(Links, DocumentLinks,
                         ::testing::Values(LinkedOut::File, LinkedOut::FromFolder, LinkedOut::IntoFolder));

// INTO's document folder is FROM's, under its own name or through a link:
// the new patient's folder is the FROM patient's, and moving the file would
// take it away from both.
using SharedFolder = DocumentsCase<bool>;

TEST_P(SharedFolder, KeepsTheDocumentInFrom) {
  const bool throughALink = GetParam();
  const int64_t newId = NextIntoPatientId();
  // The folders are named by patient id, so the two paths meet only when both ids are equal. If
  // the fixture ever gave different ids, the test would prove nothing, so it stops here.
  ASSERT_EQ(newId, fromPatient) << "the two patients' folders must be one";
  AddFromDocument("letter.pdf", "letter");
  const std::string shared = dir.File("shared-documents");
  fs::create_directory_symlink(fromDocuments, shared);
  // The patient's id is appended straight to this setting, so the path through the link needs its
  // closing slash.
  ctx().IntoDocumentDir = throughALink ? shared + "/" : fromDocuments;
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "letter.pdf")), "letter");
  // Exactly one file must be left: no second copy under another name, and the only one not removed
  // as the moved document's source.
  EXPECT_EQ(FilesUnder(fromDocuments), std::vector<std::string>{std::to_string(fromPatient) + "/letter.pdf"});
  EXPECT_TRUE(Logged("000001 CAN'T MOVE DOCUMENT : " + FromDocument(fromPatient, "letter.pdf") + " TO " +
                     JoinPath(ctx().IntoDocumentDir + std::to_string(newId), "letter.pdf") +
                     " : FROM and INTO share this folder"))
      << ReadTextFile(dir.File("run.log"));
}

INSTANTIATE_TEST_SUITE_P(Names, SharedFolder, ::testing::Bool());

// The link's target lies inside FROM's document folder, so it may be read, unlike the links that
// lead out. INTO gets a file of its own with the text, the patient's link goes, and the target
// stays because other documents may use it.
TEST_F(DocumentsTest, ALinkInsideTheFolderIsFollowedAndOnlyTheLinkLeavesFrom) {
  WriteFile(fromDocuments + "shared/letter.pdf", "letter");
  fs::create_directories(fs::path(FromDocument(fromPatient, "x")).parent_path());
  fs::create_symlink(fromDocuments + "shared/letter.pdf", FromDocument(fromPatient, "letter.pdf"));
  AddDocument(from(), fromPatient, "letter.pdf", fromTab);
  const int64_t newId = NextIntoPatientId();
  Run();

  ASSERT_EQ(IntoDocuments().size(), 1u);
  EXPECT_EQ(ReadTextFile(IntoDocument(newId, "letter.pdf")), "letter");
  EXPECT_FALSE(fs::is_symlink(IntoDocument(newId, "letter.pdf")));
  // symlink_status looks at the link itself. A plain exists would follow it and so could not tell
  // a removed link from a dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(FromDocument(fromPatient, "letter.pdf"))));
  EXPECT_EQ(ReadTextFile(fromDocuments + "shared/letter.pdf"), "letter");
}

// A failed copy: the document stays in FROM, nothing is left half written in
// INTO, the log says which file and why, and the run goes on.
struct FailureCase {
  // The text names the case and also chooses its setup in the test body, so it must be spelled the
  // same in both places.
  const char* what;
  // Part of the system's error text, which must appear in the log line after the two paths.
  const char* reason;
};
using FailedDocumentCopy = DocumentsCase<FailureCase>;

TEST_P(FailedDocumentCopy, LeavesTheDocumentInFromAndSaysWhy) {
  const std::string what = GetParam().what;
  // 3 << 20 is 3,145,728 bytes, three times the limit of 1 << 20 set below; the other cases need
  // no size.
  const std::string text = what == "file size limit" ? std::string(3 << 20, 'd') : "scan";
  AddFromDocument("scan.pdf", text);
  const std::string source = FromDocument(fromPatient, "scan.pdf");
  const int64_t newId = NextIntoPatientId();
  const std::string intoFolder = fs::path(IntoDocument(newId, "x")).parent_path().string();
  if (what == "unreadable file") {
    ASSERT_EQ(::chmod(source.c_str(), 0), 0);
  }
  if (what == "read-only INTO folder") {
    fs::create_directories(intoFolder);
    ASSERT_EQ(::chmod(intoFolder.c_str(), 0555), 0);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the run can log. The old handler is put back after the run.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  if (what == "file size limit") {
    // Files may not grow past 1 MB: the database stays far below, the
    // document does not. A sole name would be linked, which takes no room;
    // a file with a second name is copied.
    ASSERT_EQ(::link(source.c_str(), dir.File("second-name.pdf").c_str()), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the saved value can be set again
    // afterwards without special rights.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  {
    PermissionsHold permissions;
    Run();
  }
  // The limit is put back before the checks, so it cannot affect what they or later tests write.
  // The source's mode is restored as well, or its text could not be read for the comparison below.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);
  ::chmod(source.c_str(), 0644);

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(ReadTextFile(source), text);
  EXPECT_EQ(FilesUnder(intoFolder), std::vector<std::string>{}) << "nothing half written";
  const std::string line =
      "000001 CAN'T MOVE DOCUMENT : " + source + " TO " + IntoDocument(newId, "scan.pdf") + " : ";
  const std::vector<std::string> lines = LogLines();
  // The start of the line is compared exactly, but the reason may stand anywhere after it, since
  // other words may surround the system's text.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(line) && l.find(GetParam().reason) != std::string::npos;
  })) << ReadTextFile(dir.File("run.log"));
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!"});
  // One failed file costs that document only: its patient is still merged and the run ends as
  // usual.
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1) << "the patient is merged";
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedDocumentCopy,
                         ::testing::Values(FailureCase{"unreadable file", "Permission denied"},
                                           FailureCase{"read-only INTO folder", "Permission denied"},
                                           FailureCase{"file size limit", "File too large"}));

// A folder the pre-merge check found missing (and the operator went on):
// the files stay in FROM, each is named, and the run's end says so.
struct MissingFolderCase {
  const char* name;
  // At most one flag is set in each case. With none set, the same checks must find that nothing
  // was left behind.
  bool fromDocumentsMissing, intoDocumentsMissing, fromPhotosMissing, intoPhotosMissing;
};
using MissingFolder = DocumentsCase<MissingFolderCase>;

TEST_P(MissingFolder, LeavesTheFilesInFromAsAProblemTheRunsEndNames) {
  const MissingFolderCase& c = GetParam();
  AddFromDocument("scan.pdf", "scan");
  WriteFile(FromPhoto("p.jpg"), "photo");
  AddPhoto(from(), fromPatient, "p.jpg");
  // The folders are removed after the files were written, so a missing FROM folder takes its file
  // with it, while a missing INTO folder leaves the source in place.
  if (c.fromDocumentsMissing) fs::remove_all(fromDocuments);
  if (c.intoDocumentsMissing) fs::remove_all(intoDocuments);
  if (c.fromPhotosMissing) fs::remove_all(fromPhotos);
  if (c.intoPhotosMissing) fs::remove_all(intoPhotos);
  Run();

  // The four flags make 0 or 1: the patient has one document and one photo, and one missing folder
  // holds up only the file that needs it.
  const long expected = c.fromDocumentsMissing || c.intoDocumentsMissing || c.fromPhotosMissing || c.intoPhotosMissing;
  EXPECT_EQ(ctx().Counters.leftBehind, expected);
  ASSERT_EQ(op.told.size(), 1u);
  EXPECT_EQ(op.told[0].rfind("Merge Completed!", 0), 0u) << op.told[0];
  // Both sides are compared as yes or no, so the sentence must be there when a file was left and
  // absent when none was.
  EXPECT_EQ(op.told[0].find("1 document(s) or photo(s) stayed in FROM because a folder was missing") !=
                std::string::npos,
            expected == 1)
      << op.told[0];
  if (expected == 1) {
    ASSERT_EQ(ctx().Facts.tables.size(), 1u);
    // The files left behind go into a table marked as a problem, one row for each; with one file
    // there is one table with one row.
    EXPECT_TRUE(ctx().Facts.tables[0].problem);
    ASSERT_EQ(ctx().Facts.tables[0].rows.size(), 1u);
    EXPECT_NE(ctx().Facts.tables[0].rows[0][0].find(" is missing"), std::string::npos);
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("*** FILE LEFT IN FROM : ") != std::string::npos; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingFolder,
                         ::testing::Values(MissingFolderCase{"FROM documents", true, false, false, false},
                                           MissingFolderCase{"INTO documents", false, true, false, false},
                                           MissingFolderCase{"FROM photos", false, false, true, false},
                                           MissingFolderCase{"INTO photos", false, false, false, true},
                                           MissingFolderCase{"none", false, false, false, false}));

TEST_F(DocumentsTest, ARecordThatCannotBeWrittenTakesItsCopyAway) {
  // The condition "TRUE" refuses every insert into DMDOC, while the other tables can still be
  // written.
  RefuseInserts(into(), "DMDOC", "TRUE", "document refused by test");
  AddFromDocument("scan.pdf", "scan");
  const int64_t newId = NextIntoPatientId();
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_TRUE(Logged("000001 *** NOT WRITTEN : DMDOC scan.pdf : "));
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "scan.pdf")), "scan");
  // The file is already in INTO when its record is refused, so the copy has to be taken away
  // again; otherwise INTO would hold a file that no record names.
  EXPECT_FALSE(fs::exists(IntoDocument(newId, "scan.pdf")));
  EXPECT_EQ(ctx().Counters.Of(Kind::Document).notWritten, 1);
}

// The journal names every committed move: an account whose moved file it
// cannot name is not kept, and the run stops there.
TEST_F(DocumentsTest, AMoveTheJournalCannotNameRollsTheAccountBackAndStopsTheRun) {
  RefuseInserts(into(), "TESSEL_FILE", "TRUE", "journal refused by test");
  AddFromDocument("scan.pdf", "scan");
  const int64_t newId = NextIntoPatientId();
  Run();

  // Unlike a refused document record, which costs one document, a refused journal entry ends the
  // run.
  EXPECT_EQ(outcome, TaskOutcome::Stopped);
  EXPECT_TRUE(Logged("*** ACCOUNT 1 ROLLED BACK"));
  EXPECT_EQ(CountRows(into(), "PATIENT"), 0);
  EXPECT_EQ(CountRows(into(), "DMDOC"), 0);
  // The account's own journal row belongs to the same transaction and goes with the patient and
  // the document, so nothing claims the account was merged.
  EXPECT_EQ(CountRows(into(), "TESSEL_ACCT"), 0);
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "scan.pdf")), "scan");
  // The copy was made before the journal refused it. The rollback cannot undo a file, so the run
  // has to remove it itself.
  EXPECT_FALSE(fs::exists(IntoDocument(newId, "scan.pdf")));
  ASSERT_EQ(op.told.size(), 1u);
  EXPECT_EQ(op.told[0].rfind("The merge stopped: Account 1 could not be merged: ", 0), 0u) << op.told[0];
}

// The FROM file goes only once INTO has committed the account; the copies of
// an account that is rolled back go again.
TEST_F(DocumentsTest, ACommittedAccountRemovesItsFromFilesARolledBackOneItsCopies) {
  AddFromDocument("kept.pdf", "committed");
  // The id is taken for the first account's patient, which is merged and committed before the
  // broken account begins.
  const int64_t committedId = NextIntoPatientId();
  const int64_t rolledBack = AddFromAccount("BROKEN");
  const int64_t rolledBackPatient = AddFromPatient(rolledBack, {.lname = "BROKEN"});
  WriteFile(FromDocument(rolledBackPatient, "scan.pdf"), "rolled back");
  AddDocument(from(), rolledBackPatient, "scan.pdf", fromTab);
  WriteFile(FromPhoto("p.jpg"), "photo");
  AddPhoto(from(), rolledBackPatient, "p.jpg");
  // The account's second patient breaks the database, after the first one's
  // files were copied.
  AddFromPatient(rolledBack, {.lname = "BROKEN", .fname = "LAST"});
  // The condition fits only the account's second patient. By then the first one's document and
  // photo are already in INTO's folders, so there are copies to take back.
  BreakInserts(into(), "PATIENT", "NEW.PAT_FNAME = 'LAST'");
  Run();

  EXPECT_TRUE(Logged("ROLLED BACK"));
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
  // The committed account: its document moved.
  EXPECT_EQ(ReadTextFile(IntoDocument(committedId, "kept.pdf")), "committed");
  EXPECT_FALSE(fs::exists(FromDocument(fromPatient, "kept.pdf")));
  // The rolled-back one: in FROM only, no copy and no folder left in INTO.
  EXPECT_EQ(ReadTextFile(FromDocument(rolledBackPatient, "scan.pdf")), "rolled back");
  // Only the committed patient's file is left in the whole folder. The photo folder, checked next,
  // must be empty again, so both kinds of copies are undone.
  EXPECT_EQ(FilesUnder(intoDocuments), std::vector<std::string>{std::to_string(committedId) + "/kept.pdf"});
  EXPECT_EQ(FilesUnder(intoPhotos), std::vector<std::string>{});
  EXPECT_EQ(ReadTextFile(FromPhoto("p.jpg")), "photo");
  EXPECT_EQ(CountRows(into(), "DMDOC"), 1);
  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
}

TEST_F(DocumentsTest, AFromFileThatCannotBeRemovedAfterTheCommitStaysInBothPlaces) {
  AddFromDocument("scan.pdf", "scan");
  const std::string fromFolder = fs::path(FromDocument(fromPatient, "x")).parent_path().string();
  const int64_t newId = NextIntoPatientId();
  // Removing a file needs write permission on its folder, not on the file. With 0555 the document
  // can still be read and copied, and only the removal after the commit fails.
  ASSERT_EQ(::chmod(fromFolder.c_str(), 0555), 0);
  {
    PermissionsHold permissions;
    Run();
  }
  ::chmod(fromFolder.c_str(), 0755);

  // The commit stands: a source that cannot be removed is no reason to take back the record or the
  // copy.
  ASSERT_EQ(IntoDocuments().size(), 1u);
  EXPECT_EQ(ReadTextFile(IntoDocument(newId, "scan.pdf")), "scan");
  EXPECT_EQ(ReadTextFile(FromDocument(fromPatient, "scan.pdf")), "scan");
  EXPECT_TRUE(Logged("000001 *** CAN'T REMOVE DOCUMENT : cannot remove " + FromDocument(fromPatient, "scan.pdf") +
                     ": Permission denied"));
  // The check names the document that is in both practices.
  EXPECT_TRUE(Logged("*** VERIFY : 1 document(s) the run moved into INTO are still in FROM: " +
                     FromDocument(fromPatient, "scan.pdf")));
  // The run still counts as completed, but the closing message gives the number of problems the
  // check found, here the one document in both places.
  EXPECT_EQ(op.told, std::vector<std::string>{"Merge Completed!\nVerification found 1 problem(s) in INTO; the run log "
                                              "and the run report name each one."});
}

TEST_F(DocumentsTest, WithoutMergeFromDirNoFileMoves) {
  ctx().MergeFromDir = "";
  AddFromDocument("scan.pdf", "scan");
  WriteFile(FromPhoto("p.jpg"), "photo");
  AddPhoto(from(), fromPatient, "p.jpg");
  Run();

  EXPECT_TRUE(IntoDocuments().empty());
  EXPECT_EQ(CountRows(into(), "PATPICT"), 0);
  // The patient is merged all the same. Only the files and the records that would name them stay
  // out of INTO, so no record there points to a file it lacks.
  EXPECT_EQ(CountRows(into(), "PATIENT"), 1);
  EXPECT_TRUE(fs::exists(FromDocument(fromPatient, "scan.pdf")));
  EXPECT_EQ(FilesUnder(intoPhotos), std::vector<std::string>{});
  EXPECT_EQ(FilesUnder(intoDocuments), std::vector<std::string>{});
}

TEST_F(DocumentsTest, APatientsDocumentsAreReadThroughTheIndexOnTheirPatient) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  // The bound id needs no matching row: only the way SQLite would look for it is read, not a
  // result.
  const std::string plan = QueryPlan(from(), PatientDocumentsSql(from()), {int64_t{1}});
  // SQLite prints the column in parentheses when it searches an index by it. A scan of the whole
  // table would not show this, and every moved patient would then read all documents of the
  // practice.
  EXPECT_NE(plan.find("(DDOC_PATID=?"), std::string::npos) << plan;
}

}  // namespace
}  // namespace tessel::test
