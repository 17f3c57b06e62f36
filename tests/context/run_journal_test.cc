// The run journal in INTO: its tables made on demand, runs and their states,
// accounts recorded inside the account's transaction, chart-number lines
// that survive any chart number.
#include <gtest/gtest.h>

#include "context/practice_identity.h"
#include "context/run_journal.h"
#include "schema/schema.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/practice_rows.h"

namespace tessel::test {
namespace {

class RunJournalTest : public ::testing::Test {
 protected:
  // Ensure runs before each test body, so the tests can start runs at once. It is checked with
  // EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  RunJournalTest() : into(MakePractice(dir, "into.db")), journal(*into) {
    std::string error;
    EXPECT_TRUE(journal.Ensure(&error)) << error;
  }
  // The order of these members matters: the journal is built on the connection and the connection
  // on the folder. They are destroyed in reverse, so the database is closed before its folder
  // goes.
  TempDir dir;
  std::unique_ptr<GenDB> into;
  RunJournal journal;
};

TEST_F(RunJournalTest, APracticeWithoutTheJournalIsStillAPracticeAndGetsItOnDemand) {
  auto bare = MakePractice(dir, "bare.db");
  // A practice from MakePractice already has these tables, so they are dropped to get one that
  // never had a journal.
  for (const char* table : {"TESSEL_RUN", "TESSEL_ACCT", "TESSEL_FILE"}) {
    ASSERT_TRUE(bare->dbExecute(std::string("DROP TABLE ") + table)) << bare->LastError();
  }
  std::string error;
  EXPECT_TRUE(VerifyPracticeSchema(*bare, &error)) << error;
  RunJournal bareJournal(*bare);
  // Asking for the last run before the tables exist gives no run instead of an error, so a caller
  // may look before it calls Ensure.
  EXPECT_FALSE(bareJournal.LastRun("FROM").has_value());
  ASSERT_TRUE(bareJournal.Ensure(&error)) << error;
  ASSERT_TRUE(bareJournal.Ensure(&error)) << error;  // twice is harmless
  // Counting the rows also shows that the table is there again, and that neither call of Ensure
  // put a run into it.
  EXPECT_EQ(CountRows(*bare, "TESSEL_RUN"), 0);
}

TEST_F(RunJournalTest, ARunRecordsItsAccountsOnlyWhenTheirTransactionCommits) {
  const int64_t run = journal.Start({.from = "FROM practice", .settings = "ChartMode=1", .chartFile = "c.csv"});
  ASSERT_GT(run, 0);
  // RecordAccount joins the transaction its caller has opened, so the journal's entry and the
  // account's own changes are kept or lost together.
  ASSERT_TRUE(into->Begin());
  ASSERT_TRUE(journal.RecordAccount(run, 7, {{"A1", "000001"}}, {}, "Added=1"));
  ASSERT_TRUE(into->Commit());
  ASSERT_TRUE(into->Begin());
  // Account 8 brings a chart line and a moved file as well, so the checks after the rollback cover
  // all three kinds of entry.
  ASSERT_TRUE(journal.RecordAccount(run, 8, {{"B1", "000002"}}, {{0, "/from/x.pdf", "/into/x.pdf"}}, "Added=2"));
  into->Rollback();

  EXPECT_EQ(journal.CommittedAccounts(run), (std::set<int64_t>{7}));
  ASSERT_EQ(journal.ChartLines(run).size(), 1u);
  EXPECT_TRUE(journal.MovedFiles(run).empty());
  const auto last = journal.LastRun("FROM practice");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->state, kRunRunning);
  // The count covers committed accounts only: account 7 is in it, the rolled-back account 8 is
  // not.
  EXPECT_EQ(last->accounts, 1);
  EXPECT_EQ(last->chartFile, "c.csv");
  EXPECT_TRUE(last->ended.empty());

  // A stopped run can be taken up again under the same id. Resume adds one to its resumes, and the
  // later Finish makes it a completed run with an end time.
  ASSERT_TRUE(journal.Finish(run, kRunStopped));
  ASSERT_TRUE(journal.Resume(run));
  EXPECT_EQ(journal.Run(run)->resumes, 1);
  ASSERT_TRUE(journal.Finish(run, kRunCompleted));
  EXPECT_EQ(journal.CompletedRuns("FROM practice").size(), 1u);
  EXPECT_TRUE(journal.CompletedRuns("another practice").empty());
  EXPECT_FALSE(journal.Run(run)->ended.empty());
}

// A write in a transaction of its own that fails leaves none open; a moved
// file the account's entry cannot name fails the entry, for the caller to
// roll the account back.
TEST_F(RunJournalTest, AWriteThatFailsLeavesNoTransactionOpenAndFailsItsAccount) {
  // This run is started before inserts are refused, because the second half of the test needs a
  // valid run id.
  const int64_t run = journal.Start({.from = "FROM practice"});
  ASSERT_GT(run, 0);
  RefuseInserts(*into, "TESSEL_RUN", "TRUE", "run refused by test");
  // Start reports failure as id 0, which is why the other tests check for an id above 0 before
  // they go on.
  EXPECT_EQ(journal.Start({.from = "FROM practice"}), 0);
  EXPECT_FALSE(into->InTransaction());

  RefuseInserts(*into, "TESSEL_FILE", "TRUE", "file refused by test");
  ASSERT_TRUE(into->Begin());
  // The account has no chart lines and one file, so the refused file row is what makes the entry
  // fail.
  EXPECT_FALSE(journal.RecordAccount(run, 7, {}, {{0, "/from/x.pdf", "/into/x.pdf"}}, "Added=1"));
  into->Rollback();
}

// Moved documents and copied photos go to a table each; a journal written
// before there was one for photos reads as one without photos, and gets the
// table on demand.
TEST_F(RunJournalTest, MovedDocumentsAndCopiedPhotosAreKeptApartAndAnOlderJournalHasNoPhotos) {
  const int64_t run = journal.Start({.from = "FROM practice"});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(into->Begin());
  // The first file names no kind and comes back as a Document. The account id 7 read back below is
  // the one passed to RecordAccount; the files themselves do not give it.
  ASSERT_TRUE(journal.RecordAccount(run, 7, {},
                                    {{0, "/from/x.pdf", "/into/7/x.pdf"},
                                     {0, "/from/patpict/p.jpg", "/into/patpict/1-p.jpg", Kind::Photo}},
                                    "Added=1"));
  ASSERT_TRUE(into->Commit());
  const std::vector<JournalFile> documents = journal.MovedFiles(run);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].intoPath, "/into/7/x.pdf");
  EXPECT_EQ(documents[0].fromAccountId, 7);
  EXPECT_EQ(documents[0].kind, Kind::Document);
  const std::vector<JournalFile> photos = journal.CopiedPhotos(run);
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].fromPath, "/from/patpict/p.jpg");
  EXPECT_EQ(photos[0].intoPath, "/into/patpict/1-p.jpg");
  EXPECT_EQ(photos[0].kind, Kind::Photo);

  // Dropping the table makes this a journal from before photos. Reading the photos must then give
  // an empty list, while the moved file and the account count stay readable.
  ASSERT_TRUE(into->dbExecute("DROP TABLE TESSEL_PHOTO"));
  EXPECT_TRUE(journal.CopiedPhotos(run).empty());
  EXPECT_EQ(journal.MovedFiles(run).size(), 1u);
  EXPECT_EQ(journal.Run(run)->accounts, 1);
  std::string error;
  // Ensure adds just the missing table. The moved file is still found afterwards, so the tables
  // that were there keep their rows.
  ASSERT_TRUE(journal.Ensure(&error)) << error;
  EXPECT_EQ(CountRows(*into, "TESSEL_PHOTO"), 0);
  EXPECT_EQ(journal.MovedFiles(run).size(), 1u);
}

TEST_F(RunJournalTest, ARunKeepsItsCountersBackupAndEndStateForALaterStart) {
  const int64_t run = journal.Start({.from = "FROM practice", .backup = "into-20260105-101500.db"});
  ASSERT_GT(run, 0);
  RunCounters counters;
  counters.AddedCount = 12;
  counters.MergedCount = 3;
  counters.FamilyCount = 2;
  counters.PolicyCount = 1;
  // Kinds get different numbers, and two kinds are filled, so counts swapped between places or
  // kinds would show after the round trip.
  counters.Of(Kind::PatientNote) = {40, 2, 1};
  counters.Of(Kind::Recall) = {7, 0, 0};
  ASSERT_TRUE(into->Begin());
  // The counters travel as text with the account's entry, so what a later start reads matches the
  // last committed account.
  ASSERT_TRUE(journal.RecordAccount(run, 7, {}, {}, EncodeRunCounters(counters)));
  ASSERT_TRUE(into->Commit());
  EXPECT_EQ(DecodeRunCounters(journal.Run(run)->counters), counters);
  // Empty text decodes to counters at their defaults, so a run that has recorded nothing needs no
  // special case.
  EXPECT_EQ(DecodeRunCounters(""), RunCounters{});

  EXPECT_EQ(journal.RunWithBackup("into-20260105-101500.db")->id, run);
  EXPECT_FALSE(journal.RunWithBackup("other.db").has_value());
  // An empty name finds no run, so a caller without a backup name is not handed some run by
  // chance.
  EXPECT_FALSE(journal.RunWithBackup("").has_value());
  ASSERT_TRUE(journal.SetEndState(run, "PATIENT=12/10"));
  EXPECT_EQ(journal.Run(run)->endState, "PATIENT=12/10");
  EXPECT_EQ(journal.NewestRun()->id, run);
}

TEST_F(RunJournalTest, AJournalThatIsThereIsNotWrittenAgain) {
  // A read-only connection cannot write: Ensure must not need to.
  std::string error;
  auto reader = OpenPractice(dir, "into.db", "", true, &error);
  ASSERT_TRUE(reader) << error;
  RunJournal readOnly(*reader);
  EXPECT_TRUE(readOnly.Ensure(&error)) << error;

  // A table of the journal without one of its columns is named.
  ASSERT_TRUE(into->dbExecute("DROP TABLE TESSEL_FILE"));
  // The table exists but has only its id column. Ensure does not add the others; it fails and
  // names the table in the error.
  ASSERT_TRUE(into->dbExecute("CREATE TABLE TESSEL_FILE (TFIL_ID INTEGER PRIMARY KEY)"));
  EXPECT_FALSE(journal.Ensure(&error));
  EXPECT_NE(error.find("TESSEL_FILE"), std::string::npos) << error;
}

TEST(PracticeIdentity, APracticeIsKnownByWhatItHoldsOrWhereItLies) {
  const std::string original = PracticeIdentity("0123456789abcdef", "Hillcrest - Vernon", "/office/from.db", "");
  struct Case {
    const char* name;
    std::string other;
    bool same;
  };
  // An equal fingerprint is enough, wherever the file lies. Without one, name, path and prefix
  // must all agree: the changed file at /office/from.db is still Hillcrest, but the same place
  // under the name Lakeside is not. Identities in the older form carry no fingerprint and are
  // judged by name and place alone.
  const Case cases[] = {
      {"a copy elsewhere", PracticeIdentity("0123456789abcdef", "Hillcrest - Vernon", "/usb/from.db", ""), true},
      {"the file changed in place", PracticeIdentity("fedcba9876543210", "Hillcrest - Vernon", "/office/from.db", ""),
       true},
      {"another practice elsewhere", PracticeIdentity("fedcba9876543210", "Hillcrest - Vernon", "/usb/from.db", ""),
       false},
      {"another practice in its place", PracticeIdentity("fedcba9876543210", "Lakeside", "/office/from.db", ""),
       false},
      {"the same file under another prefix", PracticeIdentity("fedcba9876543210", "Hillcrest - Vernon",
                                                              "/office/from.db", "B_"),
       false},
      {"a journal of before fingerprints, same place", "Hillcrest - Vernon | /office/from.db | prefix ", true},
      {"a journal of before fingerprints, elsewhere", "Hillcrest - Vernon | /usb/from.db | prefix ", false},
      {"an empty practice elsewhere", PracticeIdentity("", "Hillcrest - Vernon", "/usb/from.db", ""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SamePractice(original, c.other), c.same) << c.name;
    // The comparison is made both ways round, because the answer must not depend on which identity
    // comes from the journal.
    EXPECT_EQ(SamePractice(c.other, original), c.same) << c.name;
  }
}

TEST_F(RunJournalTest, TheRunsOfAPracticeAreFoundUnderAnyOfItsNamesAndTheRunThatAddedAPatient) {
  const std::string here = PracticeIdentity("0123456789abcdef", "Hillcrest", "/office/from.db", "");
  JournalRun first;
  first.from = here;
  // The start ids hold the highest patient id at the run's start, so patients up to 10 were there
  // before this run.
  first.startIds = "PATIENT=10";
  const int64_t firstId = journal.Start(first);
  JournalRun other;
  other.from = PracticeIdentity("fedcba9876543210", "Lakeside", "/office/other.db", "");
  other.startIds = "PATIENT=40";
  const int64_t otherId = journal.Start(other);
  ASSERT_GT(firstId, 0);
  ASSERT_GT(otherId, 0);

  // Same fingerprint, other path: the first run is found although the other practice's run is
  // newer, so LastRun means the last of this practice.
  const auto moved = journal.LastRun(PracticeIdentity("0123456789abcdef", "Hillcrest", "/usb/from.db", ""));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->id, firstId);
  // The name agrees, but neither fingerprint nor path does, and a name alone is not enough.
  EXPECT_FALSE(journal.LastRun(PracticeIdentity("1111111111111111", "Hillcrest", "/usb/from.db", "")).has_value());

  // The patients after a run's start ids are that run's, until the next run.
  EXPECT_FALSE(journal.RunThatAddedPatient(10).has_value());
  EXPECT_EQ(journal.RunThatAddedPatient(11)->id, firstId);
  // With starts at 10 and 40, patients 11 to 40 belong to the first run and those from 41 on to
  // the second. Patient 40 is the edge: it was already there when the second run began.
  EXPECT_EQ(journal.RunThatAddedPatient(40)->id, firstId);
  EXPECT_EQ(journal.RunThatAddedPatient(41)->id, otherId);
}

TEST_F(RunJournalTest, ChartLinesComeBackAsTheyWereWhateverTheyHold) {
  // The values hold the characters most likely to clash with a text form: a comma, a line break
  // and a percent sign. "0%2C" looks as if it were already encoded and must not come back as "0,".
  // The pair of empty strings must survive as a line too.
  const std::vector<ChartLine> lines = {
      {"A,1", "000001"}, {"line\nbreak", "000002"}, {"100%", "0%2C"}, {"", ""}, {"\x7f\t", "Ünï"}};
  // No line of the joined text may be empty, not even the one for the pair of empty strings.
  EXPECT_EQ(JoinChartLines(lines).find("\n\n"), std::string::npos);
  const std::vector<ChartLine> back = SplitChartLines(JoinChartLines(lines));
  // The sizes are asserted first, since the loop indexes both lists and would read past a shorter
  // result.
  ASSERT_EQ(back.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(back[i].fromChart, lines[i].fromChart) << i;
    EXPECT_EQ(back[i].intoChart, lines[i].intoChart) << i;
  }
}

}  // namespace
}  // namespace tessel::test
