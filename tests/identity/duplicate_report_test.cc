/*
 * Runs CheckDuplicates on small sets of patients and compares what it leaves behind: the text of
 * checkdups.txt, the log lines, what the operator was told and the meter. Patients go in through a
 * fixture with a work folder and an INTO database of its own, and the order of the AddInto calls
 * matters, because it decides who becomes the current patient of a group. Ann and AnnWith build
 * patients who are alike, so that each test changes just the field it is about. Tests that try
 * several cases build a new fixture for each, so no patients, report or log lines carry over. The
 * last test calls FormatAddress directly.
 */
#include "identity/duplicate_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/identity/identity_fixture.h"

namespace tessel::test {
namespace {

constexpr char kCurrent[] = "CURRENT PATIENT  : ";
constexpr char kDuplicate[] = "\tDUPLICATE: ";

// The report line as printf's widths give it (ASCII text only).
std::string Line(const char* lead, const std::string& name, const std::string& chart, const std::string& address,
                 const std::string& home, const std::string& work = "", const std::string& other = "") {
  // The widths fix the length of a line: 156 bytes after the lead, so 175 with the longer lead,
  // kCurrent.
  char buffer[512];
  // A width with the same precision both pads and cuts, as %-8.8s does to a chart number. printf
  // counts bytes, so a name with accents would come out too short here; the test with such names
  // spells out its expected line instead.
  std::snprintf(buffer, sizeof buffer,
                "%sName: %-23.23s Chart#: %-8.8s Address: %-52.52s Phone#: H:%-10.10s W:%-10.10s O:%-10.10s\n", lead,
                name.c_str(), chart.c_str(), address.c_str(), home.c_str(), work.c_str(), other.c_str());
  return buffer;
}

// Ann Lee, born 1970-01-01, active.
TestPatient Ann(const std::string& chart) {
  TestPatient p;
  p.lname = "Lee";
  // The first name differs from the listed name on purpose: the report prints "Lee,Ann(A)", which
  // shows that it takes pname and not fname.
  p.fname = "Anne";
  p.pname = "Ann";
  p.birthdate = 19700101;
  p.status = 'A';
  p.chartno = chart;
  return p;
}

// Sets the two fields that most tests use to link alike patients: a shared street or a shared home
// phone makes them a pair.
TestPatient AnnWith(const std::string& chart, const std::string& addr1, const std::string& hphone) {
  TestPatient p = Ann(chart);
  p.addr1 = addr1;
  p.hphone = hphone;
  return p;
}

class DuplicateReport : public ::testing::Test {
 protected:
  std::string Report() { return ReadTextFile(f.dir().File("checkdups.txt")); }
  // Drops the outcome of the check. Tests that care whether it completed, was cancelled or stopped
  // call CheckDuplicates themselves.
  std::string Run() {
    CheckDuplicates(f.ctx());
    return Report();
  }
  IdentityFixture f;
};

// C2 and C3 also share the phone with each other, yet get no group of their own, because both were
// already listed under C1.
TEST_F(DuplicateReport, ThreeAlikeMakeOneGroup) {
  f.AddInto(AnnWith("C1", "1 Oak St", "555-0001"));
  f.AddInto(AnnWith("C2", "9 Elm St", "555-0001"));
  f.AddInto(AnnWith("C3", "7 Ash St", "555-0001"));

  // Written out in full rather than through Line, so that the column widths are also checked
  // without the helper. A blank line ends the group.
  EXPECT_EQ(Run(),
            "CURRENT PATIENT  : Name: Lee,Ann(A)              Chart#: C1       Address: 1 Oak St                  "
            "                           Phone#: H:555-0001   W:           O:          \n"
            "\tDUPLICATE: Name: Lee,Ann(A)              Chart#: C2       Address: 9 Elm St                        "
            "                     Phone#: H:555-0001   W:           O:          \n"
            "\tDUPLICATE: Name: Lee,Ann(A)              Chart#: C3       Address: 7 Ash St                        "
            "                     Phone#: H:555-0001   W:           O:          \n"
            "\n");
}

// A and B share the phone, B and C the street in another case, A and C nothing. A lists B, B is
// then passed over as current, and C, not listed so far, becomes current and finds B once more.
TEST_F(DuplicateReport, ADuplicateIsListedAgainInAnotherGroupButNeverCurrent) {
  f.AddInto(AnnWith("A", "1 Oak St", "555-0001"));
  f.AddInto(AnnWith("B", "2 Elm St", "555-0001"));
  f.AddInto(AnnWith("C", "2 ELM ST", "555-0003"));

  // The blank after each street comes from FormatAddress; the padding of the column hides it.
  EXPECT_EQ(Run(), Line(kCurrent, "Lee,Ann(A)", "A", "1 Oak St ", "555-0001") +
                       Line(kDuplicate, "Lee,Ann(A)", "B", "2 Elm St ", "555-0001") + "\n" +
                       Line(kCurrent, "Lee,Ann(A)", "C", "2 ELM ST ", "555-0003") +
                       Line(kDuplicate, "Lee,Ann(A)", "B", "2 Elm St ", "555-0001") + "\n");
}

TEST_F(DuplicateReport, WhoIsPaired) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*change)(TestPatient& second);
    bool paired;
  };
  const Case cases[] = {
      {"same", [](TestPatient&) {}, true},
      {"last name case", [](TestPatient& p) { p.lname = "LEE"; }, true},
      {"listed name case", [](TestPatient& p) { p.pname = "aNN"; }, true},
      {"first name is not compared", [](TestPatient& p) { p.fname = "Zelda"; }, true},
      {"other last name", [](TestPatient& p) { p.lname = "Leed"; }, false},
      {"other listed name", [](TestPatient& p) { p.pname = "Anna"; }, false},
      {"other birth date", [](TestPatient& p) { p.birthdate = 19700102; }, false},
      {"other status", [](TestPatient& p) { p.status = 'I'; }, false},
      {"nothing shared", [](TestPatient& p) { p.hphone = "555-9999"; }, false},
      {"work phone shared", [](TestPatient& p) { p.hphone = "1"; p.wphone = "W1"; }, true},
      {"other phone shared", [](TestPatient& p) { p.hphone = "1"; p.ophone = "O1"; }, true},
      {"mobile does not count", [](TestPatient& p) { p.hphone = "1"; p.mobile = "M1"; }, false},
      {"phone shared ignoring case", [](TestPatient& p) { p.hphone = "1"; p.wphone = "w1"; }, true},
      {"an address empty on both sides shares nothing", [](TestPatient& p) { p.hphone = ""; p.addr1 = ""; }, false},
  };
  for (const Case& c : cases) {
    IdentityFixture g;
    // With CheckActive=0 an inactive patient can be current too, so "other status" has to fail on
    // comparing the two statuses and not because one patient was filtered out.
    g.WriteIni("[TESSEL]\nCheckActive=0\n");
    // The empty street is needed by the last case, where the second patient's street is emptied as
    // well and the two empty values must not count as shared.
    TestPatient first = AnnWith("C1", "", "555-0001");
    first.wphone = "W1";
    first.ophone = "O1";
    first.mobile = "M1";
    TestPatient second = first;
    second.chartno = "C2";
    second.addr1 = "2 Elm St";
    // Until the case changes something, the home phone is the only contact value the two share. A
    // case that sets hphone to "1" removes that link and leaves just the one it adds.
    second.wphone = second.ophone = second.mobile = "";
    c.change(second);
    g.AddInto(first);
    g.AddInto(second);
    CheckDuplicates(g.ctx());
    const std::string report = ReadTextFile(g.dir().File("checkdups.txt"));
    EXPECT_EQ(report.find("DUPLICATE") != std::string::npos, c.paired) << c.name << "\n" << report;
  }
}

// The two pairs share street and phone but not status, so they never mix: one group means that
// only active patients were current, two that all were. A missing or unreadable file counts as on,
// "junk" as off and 5 as on, and the section and key are found in any case.
TEST_F(DuplicateReport, CheckActiveChoosesTheCurrentPatients) {
  struct Case {
    const char* ini;
    int groups;
  };
  // Two inactive alike patients and two active alike ones.
  const Case cases[] = {{nullptr, 1}, {"[TESSEL]\nCheckActive=1\n", 1}, {"[TESSEL]\nCheckActive=0\n", 2},
                        {"[tessel]\ncheckactive = 5\n", 1}, {"[TESSEL]\nCheckActive=junk\n", 2},
                        {"not an ini file\n[[[\n", 1}};
  for (const Case& c : cases) {
    IdentityFixture g;
    if (c.ini) g.WriteIni(c.ini);
    for (const char* chart : {"I1", "I2"}) {
      TestPatient p = AnnWith(chart, "1 Oak St", "555-0001");
      p.status = 'I';
      g.AddInto(p);
    }
    g.AddInto(AnnWith("A1", "1 Oak St", "555-0001"));
    g.AddInto(AnnWith("A2", "1 Oak St", "555-0001"));
    CheckDuplicates(g.ctx());
    const std::string report = ReadTextFile(g.dir().File("checkdups.txt"));
    int groups = 0;
    for (size_t pos = report.find("CURRENT"); pos != std::string::npos; pos = report.find("CURRENT", pos + 1)) {
      ++groups;
    }
    EXPECT_EQ(groups, c.groups) << (c.ini ? c.ini : "(no file)") << report;
  }
}

// D keeps status A and has the lower id, so it would lead the group if deleted patients could be
// current. It is left out there but still found as the duplicate of A.
TEST_F(DuplicateReport, ADeletedPatientIsADuplicateButNeverCurrent) {
  TestPatient deleted = AnnWith("D", "1 Oak St", "555-0001");
  deleted.deleteDate = 20240101;
  f.AddInto(deleted);  // first in id order
  f.AddInto(AnnWith("A", "2 Elm St", "555-0001"));

  EXPECT_EQ(Run(), Line(kCurrent, "Lee,Ann(A)", "A", "2 Elm St ", "555-0001") +
                       Line(kDuplicate, "Lee,Ann(A)", "D", "1 Oak St ", "555-0001") + "\n");
}

TEST_F(DuplicateReport, AnEmptyStatusPairsWithAnEmptyStatus) {
  // Needed because patients with an empty status are not active and would not become current
  // otherwise.
  f.WriteIni("[TESSEL]\nCheckActive=0\n");
  for (const char* chart : {"E1", "E2"}) {
    TestPatient p = AnnWith(chart, "1 Oak St", "555-0001");
    p.status = '\0';
    f.AddInto(p);
  }
  EXPECT_EQ(Run(), Line(kCurrent, "Lee,Ann( )", "E1", "1 Oak St ", "555-0001") +
                       Line(kDuplicate, "Lee,Ann( )", "E2", "1 Oak St ", "555-0001") + "\n");
}

// Each column is filled by characters, not bytes. The name takes exactly 23, so "(A)" is cut off;
// the address stops after 52, inside the city; the work phone has 10 characters in 12 bytes and
// stays whole.
TEST_F(DuplicateReport, ColumnsAreCutAndPaddedInCharacters) {
  TestPatient p = AnnWith("CH-1234567", "", "555-000-1234-99");
  p.lname = "Müller-Lüdenscheidt";  // 19 characters, 21 bytes
  p.pname = "Zoë";
  p.addr1 = "1207 Rue de la Grande-Forêt";
  p.addr2 = "Bâtiment C";
  p.city = "Saint-Jean-sur-Richelieu";
  p.prov = "QC";
  p.postal = "J3B 1A1";
  p.wphone = "☎ 555-0002";
  f.AddInto(p);
  // The second copy is there only to make a pair, as a patient without a duplicate is not
  // reported. Its own line is not compared.
  p.chartno = "CH-2";
  f.AddInto(p);

  const std::string report = Run();
  const std::string fields =
      "Name: Müller-Lüdenscheidt,Zoë Chart#: CH-12345 "
      "Address: 1207 Rue de la Grande-Forêt Bâtiment C Saint-Jean-su "
      "Phone#: H:555-000-12 W:☎ 555-0002 O:          \n";
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), std::string(kCurrent) + fields);
}

// Quotes, wildcards, a backslash, other scripts, an empty name and one longer than its column must
// all be matched literally, each with its own copy only.
TEST_F(DuplicateReport, NamesOfEveryKind) {
  f.WriteIni("[TESSEL]\nCheckActive=0\n");
  const std::string names[] = {"O'Brien", "100%",  "a_b", "\\", "Иванов",
                               "李",      "12345", "--",  "",   std::string(40, 'x')};
  int chart = 0;
  for (const std::string& name : names) {
    for (int copy = 0; copy < 2; ++copy) {
      TestPatient p = AnnWith("N" + std::to_string(++chart), "1 Oak St", "555-0001");
      p.lname = name;
      // Both copies of a name get the same birth date and each name another one: charts 1 and 2
      // give 19700102, charts 5 and 6, which are "a_b", give 19700104.
      p.birthdate = 19700101 + (chart + 1) / 2;
      f.AddInto(p);
    }
  }
  // A name that differs only by a wildcard character is no duplicate.
  TestPatient wild = AnnWith("W", "1 Oak St", "555-0001");
  wild.lname = "axb";
  // The birth date of the "a_b" pair, so that only the last name keeps this patient apart. If the
  // underscore matched any character, "axb" would be listed with them.
  wild.birthdate = 19700101 + 3;
  f.AddInto(wild);

  const std::string report = Run();
  int groups = 0;
  for (size_t pos = report.find("CURRENT"); pos != std::string::npos; pos = report.find("CURRENT", pos + 1)) ++groups;
  EXPECT_EQ(groups, 10) << report;
  EXPECT_EQ(report.find("Chart#: W "), std::string::npos) << report;
  EXPECT_FALSE(f.into().Broken());
}

TEST_F(DuplicateReport, NoDuplicatesEmptiesTheReport) {
  // Old text in the file shows that a run replaces the report instead of adding to it, even when
  // there is nothing to write.
  WriteTextFile(f.dir().File("checkdups.txt"), "an old report\n");
  f.AddInto(AnnWith("C1", "1 Oak St", "555-0001"));
  TestPatient other = AnnWith("C2", "1 Oak St", "555-0001");
  other.lname = "Park";
  f.AddInto(other);
  EXPECT_EQ(Run(), "");
  // Tells an emptied report from one that was removed.
  EXPECT_TRUE(std::filesystem::exists(f.dir().File("checkdups.txt")));
}

// Only C1 and C2 count: C3 is inactive, with CheckActive on by default, and C4 is deleted. C2 is
// already listed under C1 and skipped as current, but still moves the meter, so that it reaches
// its total.
TEST_F(DuplicateReport, TheMeterCountsEveryPatientOfTheOuterQuery) {
  f.AddInto(AnnWith("C1", "1 Oak St", "555-0001"));
  f.AddInto(AnnWith("C2", "1 Oak St", "555-0001"));
  TestPatient inactive = AnnWith("C3", "", "");
  inactive.status = 'I';
  f.AddInto(inactive);
  TestPatient deleted = AnnWith("C4", "", "");
  deleted.deleteDate = 20200101;
  f.AddInto(deleted);

  Run();
  const MeterRecord& meter = f.op().meter;
  EXPECT_EQ(meter.opened, 1);
  EXPECT_EQ(meter.title, "Checking for Duplicates...Please wait...");
  EXPECT_EQ(meter.total, 2);
  EXPECT_EQ(meter.increments, 2);
  EXPECT_TRUE(meter.closed);
  EXPECT_TRUE(f.LogLines().empty());
}

// With 1 the check stops at A1, before its group is written. With 2 the first group is out, A2 is
// skipped without a look at the cancel, and B1 stops. With 4 only the skipped B2 is left, so the
// check completes. A value of -1 never cancels.
TEST_F(DuplicateReport, CancelKeepsWhatWasWritten) {
  struct Case {
    long cancelAfter;
    int groups;
    bool cancelled;
  };
  // A1 A2 are a pair, B1 B2 another; A2 and B2 are only skipped, never checked
  // for a cancel.
  for (const Case c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 1, true}, Case{3, 1, true}, Case{4, 2, false},
                       Case{-1, 2, false}}) {
    IdentityFixture g;
    g.op().cancelAfter = c.cancelAfter;
    g.AddInto(AnnWith("A1", "1 Oak St", "555-0001"));
    g.AddInto(AnnWith("A2", "1 Oak St", "555-0001"));
    TestPatient b = AnnWith("B1", "3 Fir St", "555-0003");
    b.lname = "Park";
    g.AddInto(b);
    b.chartno = "B2";
    g.AddInto(b);
    EXPECT_EQ(CheckDuplicates(g.ctx()), c.cancelled ? TaskOutcome::Cancelled : TaskOutcome::Completed);
    const std::string report = ReadTextFile(g.dir().File("checkdups.txt"));
    int groups = 0;
    for (size_t pos = report.find("CURRENT"); pos != std::string::npos; pos = report.find("CURRENT", pos + 1)) {
      ++groups;
    }
    EXPECT_EQ(groups, c.groups) << c.cancelAfter;
    const std::vector<std::string> expected =
        c.cancelled ? std::vector<std::string>{" Check Cancelled"} : std::vector<std::string>{};
    EXPECT_EQ(g.LogLines(), expected) << c.cancelAfter;
    EXPECT_TRUE(g.op().meter.closed);
  }
}

TEST_F(DuplicateReport, AReportThatCannotBeCreatedStopsTheCheckAndSaysWhichFile) {
  f.AddInto(AnnWith("C1", "1 Oak St", "555-0001"));
  f.AddInto(AnnWith("C2", "1 Oak St", "555-0001"));
  // Changed only after the patients are in, so that nothing but the creation of the report fails.
  f.ctx().WorkDir = f.dir().File("no such folder");

  EXPECT_EQ(CheckDuplicates(f.ctx()), TaskOutcome::Stopped);

  const std::string problem = "cannot create " + f.dir().File("no such folder/checkdups.txt") + ": ";
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning is compared, because the system's own reason follows the colon.
  EXPECT_EQ(lines[0].rfind(" *** CHECK STOPPED : " + problem, 0), 0u) << lines[0];
  ASSERT_EQ(f.op().told.size(), 1u);
  EXPECT_EQ(f.op().told[0].rfind("The duplicate check stopped: " + problem, 0), 0u) << f.op().told[0];
  // The report is opened before the first patient is counted, so no work is done that could not be
  // written down. The meter must be closed all the same.
  EXPECT_EQ(f.op().meter.increments, 0);
  EXPECT_TRUE(f.op().meter.closed);
}

TEST_F(DuplicateReport, AReportThatCannotBeWrittenStopsTheCheckAndSaysWhichFile) {
  // A full disk: every write to the report fails.
  std::error_code ec;
  std::filesystem::create_symlink("/dev/full", f.dir().File("checkdups.txt"), ec);
  ASSERT_FALSE(ec) << ec.message();
  // All share one phone and make a single group of more than 8,000 bytes. Buffered output may fail
  // only when it is flushed, so the error can show up later than the write that caused it.
  for (int i = 0; i < 50; ++i) {
    f.AddInto(AnnWith("A" + std::to_string(i), std::to_string(i) + " Oak St", "555-0001"));
  }

  EXPECT_EQ(CheckDuplicates(f.ctx()), TaskOutcome::Stopped);

  // Unlike the missing folder, the reason is compared too, since /dev/full always fails with this
  // error. It must be logged once and told once.
  const std::string problem = "cannot write " + f.dir().File("checkdups.txt") + ": No space left on device";
  EXPECT_EQ(f.LogLines(), std::vector<std::string>{" *** CHECK STOPPED : " + problem});
  EXPECT_EQ(f.op().told, std::vector<std::string>{"The duplicate check stopped: " + problem});
  EXPECT_TRUE(f.op().meter.closed);
}

// A failed query is reported by its own log line, different from the one for a report that cannot
// be created or written, and the meter is still closed.
TEST_F(DuplicateReport, ABrokenDatabaseGivesAnEmptyReportAndALogLine) {
  ASSERT_TRUE(f.into().dbExecute("DROP TABLE PATIENT"));
  EXPECT_EQ(Run(), "");
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(" Duplicate check query failed: ", 0), 0u) << lines[0];
  EXPECT_TRUE(f.op().meter.closed);
}

TEST(FormatAddress, TakesEachPartOnlyWhenSet) {
  struct Case {
    const char *addr1, *addr2, *city, *prov, *postal, *text;
  };
  // Street, second line and province each bring a blank after them, the postal code none, so a
  // text without a postal code ends in a blank. The city is followed by a comma and a blank when a
  // province is set, otherwise by a blank alone.
  const Case cases[] = {
      {"", "", "", "", "", ""},
      {"1 Oak St", "Apt 2", "Ottawa", "ON", "K1A 0B1", "1 Oak St Apt 2 Ottawa, ON K1A 0B1"},
      {"1 Oak St", "", "Ottawa", "", "K1A 0B1", "1 Oak St Ottawa K1A 0B1"},
      {"1 Oak St", "", "", "ON", "", "1 Oak St ON "},
      {"", "", "Ottawa", "ON", "", "Ottawa, ON "},
      {"", "", "Ottawa", "", "", "Ottawa "},
      {"", "", "", "", "K1A", "K1A"},
      {"", "Apt 2", "", "", "", "Apt 2 "},
  };
  for (const Case& c : cases) {
    TestPatient p;
    p.addr1 = c.addr1;
    p.addr2 = c.addr2;
    p.city = c.city;
    p.prov = c.prov;
    p.postal = c.postal;
    EXPECT_EQ(FormatAddress(MakePatient(p)), c.text);
  }
}

}  // namespace
}  // namespace tessel::test
