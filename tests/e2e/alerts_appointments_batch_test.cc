// The real program merging a sample practice with TIER 2: every appointment
// and history appointment, every medical alert and every open chart alert of
// the moved patients reaches INTO, and the sample makes every branch of the
// two transfers run.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"
#include "transfer/alerts.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();
constexpr int kCursor = 1;
constexpr long kBookedDate = 20261201;  // the sample's ApptBookedDate

// One run of the real program serves all tests of the suite, which afterwards only compare
// databases and read the log. The tests see three databases over one connection: main is INTO
// after the merge, b is INTO as it was before, and f is FROM. What the merge added is therefore
// the difference between main and b.
class AlertsAppointmentsBatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string folder = dir_->File("work");
    ok_ =
        std::system((kSample + " " + folder + " --patients 1000 --seed 4 > " + dir_->File("sample.txt")).c_str()) == 0;
    // ok_ stays false here, so SetUp fails each test and prints the output of the commands instead
    // of letting them read databases that are not there.
    if (!ok_) return;
    // Has to happen between making the sample and running the merge. A later copy would already
    // hold the merged rows, and each difference would come out as 0.
    fs::copy_file(folder + "/into.db", dir_->File("before.db"));
    ok_ = std::system(("cd " + folder + " && CLINORA_DBDIR=" + folder + " " + kTessel +
                       " --batch --tasks tier1,tier2,tier3 --yes > " + dir_->File("out.txt") + " 2>&1")
                          .c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(ok_) << ReadTextFile(dir_->File("sample.txt")) << ReadTextFile(dir_->File("out.txt"));
    const std::string folder = dir_->File("work");
    std::string error;
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    ASSERT_TRUE(into) << error;
    ASSERT_TRUE(into->dbExecute("ATTACH DATABASE ? AS f", {folder + "/from.db"})) << into->LastError();
    ASSERT_TRUE(into->dbExecute("ATTACH DATABASE ? AS b", {dir_->File("before.db")})) << into->LastError();
    // The moved patients, FROM id and INTO id, from the chart-number file.
    ASSERT_TRUE(into->dbExecute("CREATE TEMP TABLE moved (fromId INTEGER, intoId INTEGER)"));
    for (const auto& entry : fs::directory_iterator(folder)) {
      // The file name carries the day of the run, so the file is found by its beginning.
      if (!entry.path().filename().string().starts_with("chartno-")) continue;
      for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) {
        // Cutting at the first comma fits chart numbers that were written without quotes, as the
        // sample's are expected to be.
        const size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        // Turns a pair of chart numbers into a pair of patient ids. If either number is unknown in
        // its database, the select yields no row and the patient is missing from the table.
        ASSERT_TRUE(
            into->dbExecute("INSERT INTO moved SELECT fp.PAT_ID, ip.PAT_ID FROM f.PATIENT fp, main.PATIENT ip "
                            "WHERE fp.PAT_CHARTNO = ? AND ip.PAT_CHARTNO = ?",
                            {line.substr(0, comma), line.substr(comma + 1)}));
      }
    }
    moved = Scalar(*into, "SELECT COUNT(*) FROM moved");
    for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs")) {
      if (entry.path().extension() != ".log") continue;  // not the run report
      for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) log.push_back(line);
    }
  }

  long LinesWith(const std::string& text) const {
    long count = 0;
    // The comparison adds 0 or 1, so a line counts once even if the text occurs in it twice.
    for (const std::string& line : log) count += line.find(text) != std::string::npos;
    return count;
  }

  static TempDir* dir_;
  static bool ok_;
  std::unique_ptr<GenDB> into;
  long moved = 0;
  std::vector<std::string> log;
};

TempDir* AlertsAppointmentsBatchTest::dir_ = nullptr;
bool AlertsAppointmentsBatchTest::ok_ = false;

TEST_F(AlertsAppointmentsBatchTest, EveryBookedAndHistoryAppointmentOfAMovedPatientArrives) {
  // Many checks below expect 0 mismatches, which an empty table would also give. This makes sure
  // there are patients to compare.
  ASSERT_GT(moved, 900);
  const std::string booked =
      "(SELECT COUNT(*) FROM f.PATAPT WHERE PAPT_PATID = m.fromId AND PAPT_EXCLUDE = 0 AND "
      "PAPT_DATE > " +
      std::to_string(kBookedDate) + ")";
  // An INTO patient may have had appointments of their own, so the rows from before the merge are
  // taken off.
  const std::string added =
      "((SELECT COUNT(*) FROM main.PATAPT WHERE PAPT_PATID = m.intoId) - "
      "(SELECT COUNT(*) FROM b.PATAPT WHERE PAPT_PATID = m.intoId))";
  // Counts patients whose numbers differ. A comparison of totals could hide one appointment lost
  // and another added twice.
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM moved m WHERE " + booked + " <> " + added), 0);
  EXPECT_GT(Scalar(*into, "SELECT SUM(" + booked + ") FROM moved m"), 300);
  // History appointments are compared without a date or an exclude condition, unlike the bookings
  // above.
  const std::string visits = "(SELECT COUNT(*) FROM f.PATHAPT WHERE PHAP_PATID = m.fromId)";
  const std::string visitsAdded =
      "((SELECT COUNT(*) FROM main.PATHAPT WHERE PHAP_PATID = m.intoId) - "
      "(SELECT COUNT(*) FROM b.PATHAPT WHERE PHAP_PATID = m.intoId))";
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM moved m WHERE " + visits + " <> " + visitsAdded), 0);

  // A booking that collided in INTO is there with the replacement status:
  // as many as the log says.
  const long before = Scalar(*into, "SELECT MAX(PAPT_ID) FROM b.PATAPT");
  // Rows above the old highest id are new. Some of them had status X in FROM already, so those are
  // subtracted, and what remains must match the collisions in the log.
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM main.PATAPT WHERE PAPT_STATUS = 'X' AND PAPT_ID > ?", {before}) -
                Scalar(*into, "SELECT COUNT(*) FROM f.PATAPT WHERE PAPT_STATUS = 'X' AND PAPT_DATE > ?", {kBookedDate}),
            LinesWith("CAN'T ADD APPT : "));
  // No new row may carry a link: the number would come from FROM, where it was given for FROM's
  // rows.
  EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM main.PATAPT WHERE PAPT_LINK <> 0 AND PAPT_ID > ?", {before}), 0);

  for (const char* line : {"APPT TIME ADJUSTED : ", "CAN'T ADD APPT : ", "*** APPT CONFLICT : "}) {
    EXPECT_GT(LinesWith(line), 0) << line;
  }
  // Both grids of INTO: 10 minutes before its change-over ("0925" becomes
  // "0920"), 15 from it on ("0910" becomes "0915").
  long tenMinuteGrid = 0, fifteenMinuteGrid = 0;
  for (const std::string& line : log) {
    const size_t at = line.find("APPT TIME ADJUSTED : ");
    const size_t org = line.find(", ORG TIME: ");
    if (at == std::string::npos || org == std::string::npos) continue;
    // The label is 21 characters long, so 30 skips nine more for the date and the gap after it.
    // The original time follows its own 12-character label.
    const std::string time = line.substr(at + 30, 4);  // after "APPT TIME ADJUSTED : " and the date
    const std::string original = line.substr(org + 12, 4);
    tenMinuteGrid += original[3] == '5' && time == original.substr(0, 3) + "0";
    // Only 15 and 45 prove the 15-minute grid, because 00 and 30 lie on the 10-minute grid too.
    // "0910" moved to "0915" is counted here, "0925" moved to "0920" in the line above.
    fifteenMinuteGrid += (time.ends_with("15") || time.ends_with("45")) && original[3] == '0';
  }
  EXPECT_GT(tenMinuteGrid, 0);
  EXPECT_GT(fifteenMinuteGrid, 0);
  EXPECT_EQ(LinesWith("NOT IN THIS VERSION"), 0);
  EXPECT_EQ(LinesWith("*** NOT WRITTEN"), 0);
}

TEST_F(AlertsAppointmentsBatchTest, EveryMedicalAlertOfAMovedPatientIsInASlotOrInTheNote) {
  struct Def {
    std::string code, desc;
  };
  const auto definitions = [&](const char* table) {
    std::vector<Def> defs;
    EXPECT_TRUE(into->dbOpenQuery(std::string("SELECT ALRT_CODE, ALRT_DESC FROM ") + table + " ORDER BY ALRT_ID", 2));
    // A return code of 0 means that a row was fetched, so the end of the rows and an error both
    // end the loop.
    for (int rc = into->dbFetch(Fetch::First, 2); rc == 0; rc = into->dbFetch(Fetch::Next, 2)) {
      defs.push_back({into->dbGetString(1, 8, 2), into->dbGetString(2, 64, 2)});
    }
    into->dbCloseQuery(2);
    return defs;
  };
  const std::vector<Def> fromDefs = definitions("f.ALERTCD");
  const std::vector<Def> intoDefs = definitions("main.ALERTCD");
  // The INTO code that stands for a FROM code, or the code itself.
  const auto intoCode = [&](const std::string& code) {
    for (const Def& from : fromDefs) {
      if (from.code != code) continue;
      for (const Def& to : intoDefs) {
        if (SameAlertDef(from.code, from.desc, to.code, to.desc)) return to.code;
      }
    }
    // Reached when FROM does not define the code or INTO has no matching definition. The code is
    // then looked for unchanged.
    return code;
  };

  // The left join keeps a moved patient whose INTO record is missing in the result, where an inner
  // join would let the loss go unnoticed.
  ASSERT_TRUE(into->dbOpenQuery(
      "SELECT fm.MED_CODE1, fm.MED_CODE2, fm.MED_CODE3, fm.MED_CODE4, fm.MED_CODE5, im.MED_CODE1, im.MED_CODE2, "
      "im.MED_CODE3, im.MED_CODE4, im.MED_CODE5, im.MED_NOTE FROM moved m JOIN f.MEDICAL fm ON fm.MED_PATID = "
      "m.fromId LEFT JOIN main.MEDICAL im ON im.MED_PATID = m.intoId ORDER BY m.fromId",
      3));
  long records = 0, codes = 0;
  for (int rc = into->dbFetch(Fetch::First, 3); rc == 0; rc = into->dbFetch(Fetch::Next, 3)) {
    ++records;
    std::array<std::string, 5> slots;
    // Columns 1 to 5 are the FROM codes, 6 to 10 the INTO codes and 11 the INTO note, so slot i is
    // column 6 + i.
    for (int i = 0; i < 5; ++i) slots[static_cast<size_t>(i)] = into->dbGetString(6 + i, 8, 3);
    const std::string note = into->dbGetString(11, 300, 3);
    for (int i = 1; i <= 5; ++i) {
      const std::string code = into->dbGetString(i, 8, 3);
      if (code.empty()) continue;
      ++codes;
      const std::string mapped = intoCode(code);
      // The note may name the code in its FROM or its INTO form, but a slot counts only with the
      // INTO form, since INTO reads it by its own definitions.
      bool kept = note.find(code) != std::string::npos || note.find(mapped) != std::string::npos;
      for (const std::string& slot : slots) kept = kept || slot == mapped;
      EXPECT_TRUE(kept) << code << " (" << mapped << ") lost; INTO note: " << note;
    }
  }
  into->dbCloseQuery(3);
  EXPECT_GT(records, 300);
  EXPECT_GT(codes, 300);
  // Asking for exactly one record finds a patient without any as well as one who ended up with
  // two.
  EXPECT_EQ(Scalar(*into,
                   "SELECT COUNT(*) FROM moved m WHERE EXISTS (SELECT 1 FROM f.MEDICAL WHERE MED_PATID = "
                   "m.fromId) AND (SELECT COUNT(*) FROM main.MEDICAL WHERE MED_PATID = m.intoId) <> 1"),
            0);
  // AddAlerts is on in the sample: FROM codes INTO lacked are INTO's now.
  EXPECT_GT(static_cast<long>(intoDefs.size()), Scalar(*into, "SELECT COUNT(*) FROM b.ALERTCD"));
  for (const char* line : {"*** ALERTS UPDATED: ", "*** ALERT NOT PLACED: "}) EXPECT_GT(LinesWith(line), 0) << line;
}

TEST_F(AlertsAppointmentsBatchTest, EveryOpenChartAlertOfAMovedPatientArrivesOrIsADuplicate) {
  // Chart alerts hang on PAT_P2AUTODEC, not on the patient id. Patients with 0 there are left out,
  // and only alerts with flag 0 count as open.
  const long fromAlerts =
      Scalar(*into,
             "SELECT COUNT(*) FROM moved m JOIN f.PATIENT p ON p.PAT_ID = m.fromId JOIN f.ALERTP2 a "
             "ON a.ALERTP2_PId = p.PAT_P2AUTODEC WHERE p.PAT_P2AUTODEC <> 0 AND a.ALERTP2_Flag = 0");
  const long added =
      Scalar(*into, "SELECT COUNT(*) FROM main.ALERTP2") - Scalar(*into, "SELECT COUNT(*) FROM b.ALERTP2");
  EXPECT_GT(fromAlerts, 20);
  // Each open alert is either a new row or a duplicate line in the log. With 25 open alerts and 3
  // duplicate lines, for example, INTO must have grown by 22 rows.
  EXPECT_EQ(fromAlerts, added + LinesWith("*** DUP ALERT: "));
  EXPECT_GT(LinesWith("*** DUP ALERT: "), 0);
  EXPECT_GT(LinesWith("*** ALERT DEFINITION NOT FOUND: "), 0);
  // Every INTO alert points at an INTO definition, CHKCODE among them.
  EXPECT_EQ(Scalar(*into,
                   "SELECT COUNT(*) FROM main.ALERTP2 a WHERE NOT EXISTS (SELECT 1 FROM main.ALERTD2 d "
                   "WHERE d.ALERTD2_AutoDec = a.ALERTP2_AId)"),
            Scalar(*into,
                   "SELECT COUNT(*) FROM b.ALERTP2 a WHERE NOT EXISTS (SELECT 1 FROM b.ALERTD2 d "
                   "WHERE d.ALERTD2_AutoDec = a.ALERTP2_AId)"));
  // Alerts whose definition was not found still need one to point at, and this shows that the
  // CHKCODE definition is really in use.
  EXPECT_GT(Scalar(*into,
                   "SELECT COUNT(*) FROM main.ALERTP2 a JOIN main.ALERTD2 d ON d.ALERTD2_AutoDec = "
                   "a.ALERTP2_AId WHERE d.ALERTD2_Code = 'CHKCODE'"),
            0);
  EXPECT_GT(Scalar(*into, "SELECT COUNT(*) FROM main.ALERTD2"), Scalar(*into, "SELECT COUNT(*) FROM b.ALERTD2"));
}

}  // namespace
}  // namespace tessel::test
