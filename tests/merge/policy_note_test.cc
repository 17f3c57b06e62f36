// The policy note: a patient's coverages as the "INS" note of the INTO
// patient, with the family's and each covered person's amounts and the next
// reset dates.
#include <gtest/gtest.h>

#include <string>

#include "platform/util/dates.h"
#include "tests/merge/insurance_fixture.h"

namespace tessel::test {
namespace {

// The tests build coverages in FROM, run a merge and compare the text of the INTO patient's "INS"
// note. A plan gives a policy id, an insurance ties the policy to its holder, and Cover links each
// covered person to the insurance; SetFields then fills that link's amounts. Reset dates depend on
// the day of the run, so the expected text is built from the date stored in the note itself, not
// from today's. AnnasNote and WithDate pass text and date along as one string.
std::string Day(int year, int month, int day) { return ldate_to_str2(MakeLDate(year, month, day)); }

// A row serves either a category (code and catPeriod) or a range line (line, rgePeriod and name);
// callers give 0 or an empty name for the other use. Periods are in months.
int64_t AddRange(GenDB& db, int64_t policy, const std::string& category, int catPeriod, int line, int rgePeriod,
                 const std::string& name) {
  Record range(Kind::PolicyRange);
  range.Set(col::PRGE_EPOLID, policy);
  range.Set(col::PRGE_CATEGORY, category);
  range.Set(col::PRGE_PERCENT, 100);
  range.Set(col::PRGE_CATPERIOD, catPeriod);
  range.Set(col::PRGE_LINENO, line);
  range.Set(col::PRGE_RGEPERIOD, rgePeriod);
  range.Set(col::PRGE_NAME, name);
  return Insert(db, range);
}

// `assignments` goes into the SQL as it stands, so it must be valid SET text. A failed ASSERT_TRUE
// leaves only this helper; the calling test goes on.
void SetFields(GenDB& db, int64_t link, const std::string& assignments) {
  ASSERT_TRUE(db.dbExecute(db.Prefixed("UPDATE %sPATDEP SET " + assignments + " WHERE PDEP_ID = ?"), {link}))
      << db.LastError();
}

class PolicyNoteTest : public InsuranceTest {
 protected:
  PolicyNoteTest() {
    ctx().MergeInsurance = 'N';
    Choose({Task::Tier1, Task::Tier2});
  }

  // Anna's four coverages: her own plan at ACME covering her and Kim, with
  // every kind of amount; Mary's plan at NEWCO; two more of her own.
  void AnnasFamily() {
    const int64_t account = AddFromAccount();
    anna = AddMember(from(), account, {});
    kim = AddMember(from(), account, {.fname = "KIM", .birthdate = 20150303}, 'S');
    mary = AddMember(from(), account, {.fname = "MARY"});

    PlanFields acme;
    acme.text1 = "Union staff";
    // Emptied so that the three rows added below are the policy's only ranges and each period in
    // the note can be traced to one of them.
    acme.ranges = {};
    const int64_t acmePolicy = AddPlan(from(), acme);
    AddRange(from(), acmePolicy, "01", 1, 0, 0, "");
    AddRange(from(), acmePolicy, "05", 12, 0, 0, "");
    AddRange(from(), acmePolicy, "R1", 0, 1, 6, "Basic");
    // Amounts are in cents: 150000 is the family limit of $1500.00 and 2500 the family deductible
    // of $25.00.
    const int64_t acmeInsurance = AddInsurance(from(), anna, acmePolicy, "CERT-1", 150000, 2500, 20200101);
    const int64_t annas = Cover(from(), anna, acmeInsurance, {.order = '1', .text = "00"});
    SetFields(from(), annas,
              "PDEP_PATDEDUCT = 5000, PDEP_PATLIMIT = 100000, PDEP_LIMSTART = 20200101, "
              "PDEP_CATCODE01 = '01', PDEP_CATAMT01 = 10000, PDEP_CATSTART01 = 20200101, "
              "PDEP_CATCODE02 = '02', PDEP_CATAMT02 = 0, PDEP_CATSTART02 = 20200101, "
              "PDEP_CATCODE03 = '03', PDEP_CATAMT03 = 2000, PDEP_CATSTART03 = 20200101, "
              "PDEP_CATCODE04 = '04', PDEP_CATAMT04 = 300, "
              "PDEP_CATCODE05 = '05', PDEP_CATAMT05 = 400, PDEP_CATSTART05 = 20200101, "
              "PDEP_CATCODE06 = '06', PDEP_CATAMT06 = 500, PDEP_CATSTART06 = 20200101, "
              "PDEP_RGELINE01 = 1, PDEP_RGEAMT01 = 3000, PDEP_RGESTART01 = 20200101, "
              "PDEP_RGELINE02 = 0, PDEP_RGEAMT02 = 500, "
              "PDEP_RGELINE03 = 7, PDEP_RGEAMT03 = 100");
    Cover(from(), kim, acmeInsurance, {.relation = 'C', .flag = 'N', .text = "01"});

    PlanFields newco;
    newco.employer = "NEWCO";
    newco.groupNo = "G200";
    newco.division = "";
    newco.carrier = "MAN";
    // The smallest int, written as a subtraction because 2147483648 does not fit an int literal.
    // This deductible, the limit of 0 and the empty certificate must each leave no line in the
    // note.
    const int64_t marys = AddInsurance(from(), mary, AddPlan(from(), newco), "", 0, -2147483647 - 1, 20200101);
    Cover(from(), mary, marys, {.order = '1'});
    // The largest int in cents, printed as $21474836.47. No PDEP_LIMSTART is set, so no reset date
    // follows it.
    SetFields(from(), Cover(from(), anna, marys, {.order = '2', .relation = 'P'}), "PDEP_PATLIMIT = 2147483647");

    PlanFields lifetime;
    lifetime.groupNo = "G300";
    lifetime.freq = 'L';
    Cover(from(), anna, AddInsurance(from(), anna, AddPlan(from(), lifetime), "L-3", 50000, 0, 20200101),
          {.order = '3'});
    PlanFields fourth;
    fourth.groupNo = "G400";
    Cover(from(), anna, AddInsurance(from(), anna, AddPlan(from(), fourth), "F-4"), {.order = '4'});
  }

  // The note of Anna's four coverages as written on `date`.
  static std::string ExpectedNote(long date) {
    // The date is a yyyymmdd number: 20240315 gives year 2024 and month 3.
    const int year = static_cast<int>(date / 10000);
    const int month = static_cast<int>(date / 100 % 100);
    const std::string nextYear = Day(year + 1, 1, 1);                                   // every 12 months from January
    const std::string nextMonth = month == 12 ? Day(year + 1, 1, 1) : Day(year, month + 1, 1);  // every month
    // Periods count from the start date of January 1, so halves begin in January and July: March
    // 2024 gives July 1, 2024, and July 2024 already gives January 1, 2025.
    const std::string nextHalf = month < 7 ? Day(year, 7, 1) : Day(year + 1, 1, 1);             // every 6 months
    // Amounts are padded to nine characters, and a reset date follows after one more space:
    // "$25.00" gets three spaces, "$1500.00" one and then the separator. A longer amount is not
    // cut. Trailing spaces count in the comparison, as in "G200 " for the empty division.
    return "POLICY 1 : \r\n"
           "ANNA SMITH\r\n"
           "ACME LTD (SUN)\r\n"
           "CERT-1\r\n"
           "G100 D1\r\n"
           "Union staff\r\n"
           "FAM DED : $25.00   \r\n"
           "FAM LIMIT : $1500.00  " + nextYear + "\r\n"
           "ANNA SMITH: Y Self 00\r\n"
           "PAT DED : $50.00   \r\n"
           "PAT LIMIT: $1000.00  " + nextYear + "\r\n"
           "01 : $100.00   " + nextMonth + "\r\n"   // its POLRGE row: monthly
           "03 : $20.00    " + nextYear + "\r\n"    // no POLRGE row: the policy's period
           "04 : $3.00    \r\n"                      // no start date
           "05 : $4.00     " + nextYear + "\r\n"
           "Basic : $30.00    " + nextHalf + "\r\n"
           " : $1.00    \r\n"                        // a line without POLRGE row
           "KIM SMITH: N Child 01\r\n"
           "\r\n"
           "POLICY 2 : \r\n"
           "MARY SMITH\r\n"
           "NEWCO (MAN)\r\n"
           "G200 \r\n"
           "MARY SMITH: Y Self \r\n"
           "ANNA SMITH: Y Spouse \r\n"
           "PAT LIMIT: $21474836.47\r\n"
           "\r\n"
           "POLICY 3 : \r\n"
           "ANNA SMITH\r\n"
           "ACME LTD (SUN)\r\n"
           "L-3\r\n"
           "G300 D1\r\n"
           "FAM LIMIT : $500.00  \r\n"                // lifetime: no reset
           "ANNA SMITH: Y Self \r\n"
           "\r\n"
           "POLICY 4 : \r\n"
           "ANNA SMITH\r\n"
           "ACME LTD (SUN)\r\n"
           "F-4\r\n"
           "G400 D1\r\n"
           "ANNA SMITH: Y Self \r\n"
           "\r\n";
  }

  // Anna's note in INTO; checks the note's own fields.
  std::string AnnasNote(int64_t intoAnna) {
    const std::vector<Record> notes = Rows(into(), Kind::PatientNote, "PNOT_PATID = ? AND PNOT_TYPE = 'INS'", {intoAnna});
    // A fatal gtest assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty string returned. It also guards the rule that all four coverages share
    // one note.
    if (notes.size() != 1) {
      ADD_FAILURE() << notes.size() << " notes";
      return "";
    }
    const Record& note = notes[0];
    EXPECT_TRUE(IsValidLDate(note.Long(col::PNOT_DATE)));
    EXPECT_EQ(note.Long(col::PNOT_FIELD1), 1);
    EXPECT_EQ(note.Long(col::PNOT_FIELD2), 0);
    // Only the form is checked, six digits, not the value.
    EXPECT_EQ(note.Text(col::PNOT_SHORT).size(), 6u);
    EXPECT_EQ(note.Text(col::PNOT_SHORT).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(note.Char(col::PNOT_FLAG2), 'N');
    EXPECT_EQ(note.Long(col::PNOT_FIELD3), 2);
    EXPECT_EQ(note.Char(col::PNOT_DISPTYPE), 'O');
    EXPECT_EQ(note.Long(col::PNOT_DUEDATE), 0);
    EXPECT_EQ(note.Long(col::PNOT_N2AUTODEC), 0);
    EXPECT_EQ(note.Long(col::PNOT_PCLMID), 0);
    EXPECT_TRUE(Logged(" *** POLICY NOTE: " + std::to_string(intoAnna)));
    // The date travels behind an '@' so that WithDate can rebuild the text for that very day, even
    // if midnight passes during the test.
    return note.Text(col::PNOT_COMMENT) + "@" + std::to_string(note.Long(col::PNOT_DATE));
  }

  static std::string WithDate(const std::string& noteAndDate) {
    // Searched from the end, since the date holds no '@' while the note's text might. An empty
    // input gives an empty result, which compares equal, but AnnasNote has already recorded the
    // failure.
    const size_t at = noteAndDate.rfind('@');
    if (at == std::string::npos) return "";
    return ExpectedNote(std::stol(noteAndDate.substr(at + 1))) + noteAndDate.substr(at);
  }

  int64_t anna = 0, kim = 0, mary = 0;
};

TEST_F(PolicyNoteTest, TheNoteHoldsEveryCoverageWithItsAmountsAndResetDates) {
  AnnasFamily();
  Run();
  const std::string note = AnnasNote(IntoIdOf(anna));
  EXPECT_EQ(note, WithDate(note));
}

TEST_F(PolicyNoteTest, AMergedPatientsNoteIsAnAddedPatientsNote) {
  ctx().MergePatients = 'Y';
  // Apart from the chart number she has the same default fields as the FROM Anna, so the two match
  // and the note must go to this existing id.
  const int64_t intoAnna = AddIntoPatient(AddIntoAccount(), {.chartno = "000900"});
  AnnasFamily();
  Run();
  EXPECT_TRUE(Logged("*** PATIENT MATCH"));
  const std::string note = AnnasNote(intoAnna);
  EXPECT_EQ(note, WithDate(note));
}

TEST_F(PolicyNoteTest, APatientWithoutCoveragesGetsNoNote) {
  AddMember(from(), AddFromAccount(), {});
  Run();
  EXPECT_EQ(CountRows(into(), "PATNOTE"), 0);
  // The log is checked as well, so a note announced but not written would be noticed.
  EXPECT_FALSE(Logged("POLICY NOTE"));
}

TEST_F(PolicyNoteTest, TextsLongerThanTheirFieldsAreCut) {
  if (PracticesOnPostgres()) GTEST_SKIP() << "the server refuses such texts already";
  const int64_t holder = AddMember(from(), AddFromAccount(), {});
  const int64_t policy = AddPlan(from(), {});
  Cover(from(), holder, AddInsurance(from(), holder, policy));
  // Written past the record layer straight into the table, so the over-long texts reach the merge.
  // Without a WHERE it changes every policy in FROM, here just one.
  ASSERT_TRUE(from().dbExecute(from().Prefixed("UPDATE %sEMPPOL SET EPOL_EMPNAME = ?, EPOL_GROUPNO = ?"),
                               {std::string(70, 'E'), std::string(30, 'G')}));
  Run();
  const std::vector<std::string> notes = Notes(IntoIdOf(holder));
  ASSERT_EQ(notes.size(), 1u);
  // The line break before the E's and the text right after them pin the lengths: 70 letters are
  // cut to exactly 50, and the group number from 30 to 15.
  EXPECT_NE(notes[0].find("\r\n" + std::string(50, 'E') + " (SUN)\r\nCERT\r\n" + std::string(15, 'G') + " D1\r\n"),
            std::string::npos)
      << notes[0];
}

}  // namespace
}  // namespace tessel::test
