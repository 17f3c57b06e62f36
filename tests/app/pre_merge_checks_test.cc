// The checks before a run: the folders TIER 2 needs, the appointment units
// and the mapped chairs, with their questions and what each answer does.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/pre_merge_checks.h"
#include "platform/util/paths.h"
#include "tests/app/shell_fixture.h"

namespace tessel {
namespace {

using test::Shell;
using test::WorkFolder;

// Compared whole with the recorded question and searched for in the run log. It has no line break,
// so the text is the same in both; the chairs question has one, which the log shows as a space.
constexpr const char* kUnitsQuestion =
    "Unit sizes are different between the FROM and TO databases. Are you sure to want to Add BOOKED Appointments?";

// A working folder whose FROM installation is <folder>/old with every folder
// TIER 2 needs, so that only what a test removes is missing.
class PreMergeChecksTest : public ::testing::Test {
 protected:
  // Rebuilds the working folder, its databases and the shell, so a loop can call it per case and
  // insert the same ids again. The old shell goes before the folder it was built on. `keys`
  // continues the [TESSEL] section, so more [TESSEL] keys must come before any section the caller
  // opens.
  void Make(const std::string& keys) {
    shell_.reset();
    folder_.reset();
    folder_ = std::make_unique<WorkFolder>("[TESSEL]\nMergeFromDir=" + oldDir() + "\n" + keys);
    // intoPhotos() reads folder_, so this has to follow the line that fills it. Creating a folder
    // that is still there changes nothing.
    for (const std::string& dir : {fromDocs(), fromPhotos(), intoPhotos()}) std::filesystem::create_directories(dir);
    shell_ = std::make_unique<Shell>(*folder_);
    ctx().Tasks.Set(Task::Tier2, true);
  }
  MergeContext& ctx() { return shell_->ctx(); }
  test::ScriptedOperator& op() { return shell_->op; }
  std::string oldDir() const { return (tmp_.path() / "old").string(); }
  std::string fromDocs() const { return oldDir() + "/data/Attachments 2.0/"; }
  std::string fromPhotos() const { return oldDir() + "/data/patpict/"; }
  std::string intoPhotos() const { return folder_->Path() + "/patpict/"; }
  // Both ends are included: AddChairs(2, 2) adds chair 2 alone. A failed ASSERT leaves just this
  // helper, not the test that called it.
  void AddChairs(int first, int last) {
    for (int chair = first; chair <= last; ++chair) {
      ASSERT_TRUE(folder_->into->dbExecute("INSERT INTO CHAIR (CHR_IDNO, CHR_NAME) VALUES (?, 'c')", {int64_t{chair}}));
    }
  }
  // The units are spread over two VXSET rows: the first two are numbers in rows 1 and 2, the third
  // is text in row 2, so a test can store something like "12 minutes". Rows are inserted, not
  // updated.
  void SetUnits(GenDB& db, long unit0, long unit1, const std::string& unit2) {
    ASSERT_TRUE(db.dbExecute("INSERT INTO VXSET (VXST_ID, VXST_INT_FIELD01) VALUES (1, ?)", {int64_t{unit0}}));
    ASSERT_TRUE(db.dbExecute("INSERT INTO VXSET (VXST_ID, VXST_INT_FIELD02, VXST_A51_FIELD10) VALUES (2, ?, ?)",
                             {int64_t{unit1}, unit2}));
  }

  test::TempDir tmp_;
  std::unique_ptr<WorkFolder> folder_;
  std::unique_ptr<Shell> shell_;
};

// Removed FROM folders and a mapping to chair 99, which INTO lacks, would raise questions under
// TIER 2. With just TIER 1 ticked the checks return true and leave ApptAddBooked as it was read.
TEST_F(PreMergeChecksTest, WithoutTier2NothingIsCheckedOrAsked) {
  Make("ApptAddBooked=Y\n[CHAIRMAP]\n1=99\n");
  std::filesystem::remove_all(oldDir());
  ctx().Tasks.Set(Task::Tier2, false);
  ctx().Tasks.Set(Task::Tier1, true);
  EXPECT_TRUE(PreMergeChecks(ctx()));
  EXPECT_TRUE(op().questions.empty());
  EXPECT_EQ(ctx().ApptAddBooked, 'Y');
}

TEST_F(PreMergeChecksTest, EveryMissingFolderIsAskedAboutInOrder) {
  Make("");
  std::filesystem::remove_all(oldDir());
  std::filesystem::remove_all(intoPhotos());
  // One Yes per folder: the scripted operator answers No once its list is empty, which would end
  // the checks.
  op().answers = {true, true, true};
  EXPECT_TRUE(PreMergeChecks(ctx()));
  const std::vector<std::string> expected = {
      "FOLDER NOT FOUND: " + fromDocs() + ". Continue?",
      "FOLDER NOT FOUND: " + fromPhotos() + ". Continue?",
      "FOLDER NOT FOUND: " + intoPhotos() + ". Continue?",
  };
  EXPECT_EQ(op().questions, expected);
}

// Two folders are missing, yet the No to the first leaves the second unasked.
TEST_F(PreMergeChecksTest, NoToAFolderQuestionEndsTheChecksAtOnce) {
  Make("");
  std::filesystem::remove_all(fromPhotos());
  std::filesystem::remove_all(intoPhotos());
  op().answers = {false};
  EXPECT_FALSE(PreMergeChecks(ctx()));
  ASSERT_EQ(op().questions.size(), 1u);
  EXPECT_EQ(op().questions[0], "FOLDER NOT FOUND: " + fromPhotos() + ". Continue?");
}

// Works on a folder of its own, since Make writes an absolute MergeFromDir. The question must show
// the working folder in front of from/.
TEST_F(PreMergeChecksTest, ARelativeFolderIsShownWhole) {
  // MergeFromDir=from/ as an office writes it, taken from the working folder.
  WorkFolder folder("[TESSEL]\nMergeFromDir=from/\n");
  std::filesystem::create_directories(folder.File("patpict"));
  Shell shell(folder);
  shell.ctx().Tasks.Set(Task::Tier2, true);
  shell.op.answers = {true, true};
  EXPECT_TRUE(PreMergeChecks(shell.ctx()));
  const std::vector<std::string> expected = {
      "FOLDER NOT FOUND: " + folder.Path() + "/from/data/Attachments 2.0/. Continue?",
      "FOLDER NOT FOUND: " + folder.Path() + "/from/data/patpict/. Continue?",
  };
  EXPECT_EQ(shell.op.questions, expected);

  // A relative folder that is there is found from the working folder, also
  // when the program runs elsewhere.
  std::filesystem::create_directories(folder.File("from/data/Attachments 2.0"));
  std::filesystem::create_directories(folder.File("from/data/patpict"));
  shell.op.questions.clear();
  // The current directory belongs to the whole process, so it is put back before the test goes on.
  // EXPECT_TRUE does not leave the test, so a failed check still reaches the restoring line.
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(tmp_.path());
  EXPECT_TRUE(PreMergeChecks(shell.ctx()));
  std::filesystem::current_path(saved);
  EXPECT_TRUE(shell.op.questions.empty());
}

// The answers are Yes for the folder, No for the units (15 against 10) and Yes for chair 40. One
// No is enough to turn ApptAddBooked to N, and the later Yes does not bring it back.
TEST_F(PreMergeChecksTest, EveryQuestionGoesToTheRunLogWithItsAnswer) {
  Make("ApptAddBooked=Y\n[CHAIRMAP]\n1=40\n");
  std::filesystem::remove_all(intoPhotos());
  SetUnits(*folder_->from, 5, 15, "3");
  SetUnits(*folder_->into, 5, 10, "3");
  op().answers = {true, false, true};
  EXPECT_TRUE(PreMergeChecks(ctx()));
  EXPECT_EQ(ctx().ApptAddBooked, 'N');
  const std::string log = test::ReadTextFile(ctx().LogPath);
  for (const std::string& line : {
           "  FOLDER NOT FOUND: " + intoPhotos() + ". Continue? Yes\n",
           "  " + std::string(kUnitsQuestion) + " No\n",
           std::string("  Chairs are missing: 40 Are you sure to want to Add BOOKED Appointments? Yes\n"),
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// Start.answers is keyed by a name for the question. Stored answers take effect without asking:
// the No under UnitSizes still turns ApptAddBooked to N. MissingChairs has no entry, so it is
// asked and its answer is added to the map.
TEST_F(PreMergeChecksTest, AResumeTakesTheAnswersOfItsFirstPartAndAsksOnlyTheOthers) {
  Make("ApptAddBooked=Y\n[CHAIRMAP]\n1=40\n");
  std::filesystem::remove_all(intoPhotos());
  SetUnits(*folder_->from, 5, 15, "3");
  SetUnits(*folder_->into, 5, 10, "3");
  ctx().Start.resume = true;
  ctx().Start.answers = {{"IntoPhotoDir", true}, {"UnitSizes", false}};
  op().answers = {true};
  EXPECT_TRUE(PreMergeChecks(ctx()));
  // The chairs were not asked about the first time.
  ASSERT_EQ(op().questions.size(), 1u);
  EXPECT_EQ(op().questions[0].rfind("Chairs are missing: 40\n", 0), 0u);
  EXPECT_EQ(ctx().ApptAddBooked, 'N');
  EXPECT_EQ(ctx().Start.answers, (std::map<std::string, bool>{
                                     {"IntoPhotoDir", true}, {"MissingChairs", true}, {"UnitSizes", false}}));
  const std::string log = test::ReadTextFile(ctx().LogPath);
  for (const std::string& line : {
           "  RESUME : FOLDER NOT FOUND: " + intoPhotos() + ". Continue? Yes (answered when the run started)\n",
           "  RESUME : " + std::string(kUnitsQuestion) + " No (answered when the run started)\n",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(PreMergeChecksTest, MissingChairsAreListedAfterALineBreak) {
  struct Case {
    std::string chairMap;
    std::string question;  // "" = none
  };
  // INTO has chairs 1 to 8. In the second case 9 and 12 are missing while 3 exists, so the list is
  // 9,12; in the last, 8 is the highest chair that exists.
  const Case cases[] = {
      {"5=7\n6=9\n", "Chairs are missing: 9\nAre you sure to want to Add BOOKED Appointments?"},
      {"5=9\n6=12\n7=3\n", "Chairs are missing: 9,12\nAre you sure to want to Add BOOKED Appointments?"},
      {"5=0\n6=12\n", ""},  // the first `to` of 0 ends the walk
      {"5=8\n", ""},
  };
  for (const Case& c : cases) {
    Make("ApptAddBooked=Y\n[CHAIRMAP]\n" + c.chairMap);
    AddChairs(1, 8);
    // A No to the chairs question clears ApptAddBooked but does not stop the run, so the checks
    // return true in every case here.
    op().answers = {false};
    EXPECT_TRUE(PreMergeChecks(ctx()));
    if (c.question.empty()) {
      EXPECT_TRUE(op().questions.empty()) << c.chairMap;
      EXPECT_EQ(ctx().ApptAddBooked, 'Y');
    } else {
      EXPECT_EQ(op().questions, std::vector<std::string>{c.question}) << c.chairMap;
      EXPECT_EQ(ctx().ApptAddBooked, 'N');
    }
  }
}

// The two questions are independent: a No to the units does not skip the chairs, so both are asked
// in each case. ApptAddBooked stays Y only when both answers are Yes.
TEST_F(PreMergeChecksTest, DifferentUnitsAndMissingChairsAskTwice) {
  struct Case {
    std::deque<bool> answers;
    char addBooked;
  };
  const Case cases[] = {
      {{true, true}, 'Y'},
      {{false, true}, 'N'},
      {{true, false}, 'N'},
      {{false, false}, 'N'},
  };
  for (const Case& c : cases) {
    Make("ApptAddBooked=Y\n[CHAIRMAP]\n1=40\n");
    SetUnits(*folder_->from, 5, 15, "3");
    SetUnits(*folder_->into, 5, 10, "3");
    op().answers = c.answers;
    EXPECT_TRUE(PreMergeChecks(ctx()));
    ASSERT_EQ(op().questions.size(), 2u);
    EXPECT_EQ(op().questions[0], kUnitsQuestion);
    EXPECT_EQ(op().questions[1].rfind("Chairs are missing: 40\n", 0), 0u);
    EXPECT_EQ(ctx().ApptAddBooked, c.addBooked);
  }
}

TEST_F(PreMergeChecksTest, UnitsAreReadWithTheirDefaults) {
  Make("");
  EXPECT_EQ(ReadUnitSettings(folder_->into.get()), (std::array<long, 3>{0, 10, 0}));
  // A stored 0 in the second unit gives the default 10. Text gives its leading digits, so "12
  // minutes" is 12 and "ten" is 0.
  SetUnits(*folder_->into, 4, 0, "12 minutes");
  EXPECT_EQ(ReadUnitSettings(folder_->into.get()), (std::array<long, 3>{4, 10, 12}));
  SetUnits(*folder_->from, 4, 15, "ten");
  EXPECT_EQ(ReadUnitSettings(folder_->from.get()), (std::array<long, 3>{4, 15, 0}));
  EXPECT_EQ(ReadUnitSettings(nullptr), (std::array<long, 3>{0, 10, 0}));
}

// Chair 2 is the INTO side of the mapping 1=2, so that is the one that must exist. The units are
// put in the context even when nothing is asked, with the text "3" read as 3.
TEST_F(PreMergeChecksTest, EqualUnitsAndPresentChairsAskNothing) {
  Make("ApptAddBooked=Y\n[CHAIRMAP]\n1=2\n");
  AddChairs(2, 2);
  SetUnits(*folder_->from, 5, 15, "3");
  SetUnits(*folder_->into, 5, 15, "3");
  EXPECT_TRUE(PreMergeChecks(ctx()));
  EXPECT_TRUE(op().questions.empty());
  EXPECT_EQ(ctx().FromUnits, (std::array<long, 3>{5, 15, 3}));
  EXPECT_EQ(ctx().IntoUnits, ctx().FromUnits);
  EXPECT_EQ(ctx().ApptAddBooked, 'Y');
}

TEST_F(PreMergeChecksTest, ChartNumbersTheChartModeWouldGiveTwiceAreAskedAboutFirst) {
  struct FromPatient {
    std::string chart;
    bool deleted;
  };
  struct Case {
    const char* name;
    int chartMode;
    std::vector<FromPatient> from;
    std::vector<std::string> into;
    std::string question;  // "" = none
  };
  // Mode 2 keeps 000001, which INTO has. Mode 0 cuts 1234567890 and 1234567891 to 123456789 and
  // adds the suffix A, so the two collide with each other and not with INTO. The last case enters
  // the FROM numbers from 7 down to 1, yet the question lists them in ascending order and stops
  // after five: 7 - 5 = 2 more.
  const Case cases[] = {
      {"numbers kept, one INTO carries", 2, {{"000001", false}, {"000002", false}}, {"000001"},
       "1 chart number would be carried twice in INTO under ChartMode 2: 000001. Continue?"},
      {"nine characters and the suffix", 0, {{"1234567890", false}, {"1234567891", false}}, {"000001"},
       "1 chart number would be carried twice in INTO under ChartMode 0: 123456789A. Continue?"},
      {"the counter gives free numbers", 1, {{"000001", false}, {"000001", false}}, {"000001"}, ""},
      {"a deleted FROM patient is not moved", 2, {{"000001", true}, {"000002", false}}, {"000001"}, ""},
      {"the first five and how many more", 2,
       {{"7", false}, {"6", false}, {"5", false}, {"4", false}, {"3", false}, {"2", false}, {"1", false}},
       {"1", "2", "3", "4", "5", "6", "7"},
       "7 chart numbers would be carried twice in INTO under ChartMode 2: 1, 2, 3, 4, 5 and 2 more. Continue?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool yes : {false, true}) {
      Make("");
      ctx().Tasks.Set(Task::Tier1, true);
      ctx().ChartMode = c.chartMode;
      ctx().ChartSuffix = 'A';
      ASSERT_TRUE(folder_->from->dbExecute("INSERT INTO ACCOUNT (ACC_ID, ACC_DELETE_DATE, ACC_SKIP) VALUES (1, 0, 0)"));
      // Counts on from the FROM patients to the INTO patients, so no id occurs twice in a case:
      // the last one uses 1 to 7 and 8 to 14.
      int64_t id = 0;
      for (const FromPatient& patient : c.from) {
        ASSERT_TRUE(folder_->from->dbExecute(
            "INSERT INTO PATIENT (PAT_ID, PAT_ACCID, PAT_CHARTNO, PAT_DELETE_DATE) VALUES (?, 1, ?, ?)",
            {++id, patient.chart, int64_t{patient.deleted ? 20200101 : 0}}));
      }
      for (const std::string& chart : c.into) {
        ASSERT_TRUE(folder_->into->dbExecute("INSERT INTO PATIENT (PAT_ID, PAT_ACCID, PAT_CHARTNO) VALUES (?, 1, ?)",
                                             {++id, chart}));
      }
      op().answers = {yes};
      if (c.question.empty()) {
        EXPECT_TRUE(PreMergeChecks(ctx()));
        EXPECT_TRUE(op().questions.empty());
        continue;
      }
      // No, the default, runs no task.
      EXPECT_EQ(PreMergeChecks(ctx()), yes);
      EXPECT_EQ(op().questions.front(), c.question);
      const std::string log = test::ReadTextFile(ctx().LogPath);
      EXPECT_NE(log.find("*** CHART NUMBER CARRIED TWICE : "), std::string::npos) << log;
      EXPECT_EQ(log.find("*** CHART NUMBER CARRIED TWICE : ", log.rfind("*** CHART NUMBER CARRIED TWICE : ") + 1),
                std::string::npos);
    }
  }
}

// Ids 1 to 7 get the chart number id % 2, so 0 goes to 2, 4, 6 and 1 goes to 1, 3, 5, 7. Number 0
// is repeated within FROM alone and its line has no INTO part; number 1 is also held by INTO
// patient 9.
TEST_F(PreMergeChecksTest, TheRunLogListsEveryChartNumberCarriedTwiceWithItsPatients) {
  Make("");
  ctx().Tasks.Set(Task::Tier1, true);
  ctx().ChartMode = 2;
  ASSERT_TRUE(folder_->from->dbExecute("INSERT INTO ACCOUNT (ACC_ID, ACC_DELETE_DATE, ACC_SKIP) VALUES (1, 0, 0)"));
  for (int64_t id = 1; id <= 7; ++id) {
    ASSERT_TRUE(folder_->from->dbExecute("INSERT INTO PATIENT (PAT_ID, PAT_ACCID, PAT_CHARTNO) VALUES (?, 1, ?)",
                                         {id, std::to_string(id % 2)}));
  }
  ASSERT_TRUE(folder_->into->dbExecute("INSERT INTO PATIENT (PAT_ID, PAT_ACCID, PAT_CHARTNO) VALUES (9, 1, '1')"));
  op().answers = {false};
  EXPECT_FALSE(PreMergeChecks(ctx()));
  const std::string log = test::ReadTextFile(ctx().LogPath);
  for (const char* line : {"*** CHART NUMBER CARRIED TWICE : 0 (FROM 2, 4, 6)\n",
                           "*** CHART NUMBER CARRIED TWICE : 1 (FROM 1, 3, 5, 7; INTO 9)\n",
                           "2 chart numbers would be carried twice in INTO under ChartMode 2: 0, 1. Continue? No\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
}  // namespace tessel
