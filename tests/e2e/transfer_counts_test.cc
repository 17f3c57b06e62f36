// The real program merging a sample with TIERS 1 to 3 and patient matching:
// for every kind of record that the claim, plan, office-charge, chart and
// perio transfers copy, INTO gains exactly the FROM records of the moved
// patients, less those the run log names as duplicates. The expected counts
// are worked out here from FROM, the chart-number file and the log alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/records/links.h"
#include "platform/util/dates.h"
#include "tests/support/practice_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Both paths are worked out once, before the tests start. SetUp skips the test when either program
// is not there.
const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();

// `text` cut at every blank, empty fields kept.
std::vector<std::string> Fields(const std::string& text) {
  // at is the start of the field being read. Two blanks in a row give an empty field between them,
  // so "a  b" becomes "a", "" and "b" and later fields keep their positions. An empty text gives
  // one empty field, never an empty list.
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', at)) {
    fields.push_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  fields.push_back(text.substr(at));
  return fields;
}

// Returns the first match, and directory order is not defined, so the start has to fit just one
// file. Without a match the result is empty, not an error.
std::string FileStartingWith(const std::string& folder, const std::string& start) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(start)) return ReadTextFile(entry.path().string());
  }
  return "";
}

// One moved patient.
struct Moved {
  int64_t fromId = 0;
  int64_t intoId = 0;
  // Set when the INTO patient has an empty PAT_OLDHSCNUM after the merge. Such a patient is
  // expected to gain no chart details.
  bool matched = false;
  // These two hold PAT_P2AUTODEC, the link to the chart patient, and not the chart number printed
  // in the log. 0 means that there is no chart.
  int64_t fromChart = 0;
  int64_t intoChart = 0;
  bool Charted() const { return fromChart != 0 && intoChart != 0; }
};

// The "*** DUP <tag> : <fields>" lines of the run log, by tag, with the chart
// number they carry.
struct Duplicate {
  // The first word after the time stamp. What each position in fields means depends on the tag, so
  // every user of a tag picks its own positions.
  std::string chart;
  std::vector<std::string> fields;
};

std::map<std::string, std::vector<Duplicate>> DuplicateLines(const std::string& folder) {
  std::map<std::string, std::vector<Duplicate>> lines;
  for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs")) {
    if (entry.path().extension() != ".log") continue;  // not the run report
    for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) {
      // For "[...] 000123 *** DUP CLM : 5 77", rest starts at the chart number, blank is 6 and dup
      // is 7. The tag starts at 15 and runs to the colon at 19; without its padding it is "CLM",
      // and the fields are "5" and "77".
      const size_t stamp = line.find("] ");
      if (stamp == std::string::npos) continue;
      const std::string rest = line.substr(stamp + 2);
      const size_t blank = rest.find(' ');
      const size_t dup = rest.find("*** DUP ");
      // The marker must follow the first word directly, so a line that merely contains it further
      // on is not counted.
      if (blank == std::string::npos || dup != blank + 1) continue;
      const size_t colon = rest.find(':', dup);
      std::string tag = rest.substr(dup + 8, colon - dup - 8);
      while (!tag.empty() && tag.back() == ' ') tag.pop_back();
      // Padding after the colon is skipped, because it would otherwise become empty fields and
      // shift every position.
      const size_t values = rest.find_first_not_of(' ', colon + 1);
      lines[tag].push_back({rest.substr(0, blank), Fields(values == std::string::npos ? "" : rest.substr(values))});
    }
  }
  return lines;
}

class TransferCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and keeps the test body from running, so the body can rely on
    // everything set up below.
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    folder = dir.File("work");
    // The paths go to the shell without quotes, so the temporary folder must have no blanks or
    // shell characters in its path.
    ASSERT_EQ(std::system((kSample + " " + folder + " --patients 400 --seed 2 > " + dir.File("sample.txt")).c_str()), 0)
        << ReadTextFile(dir.File("sample.txt"));
    std::string error;
    // Both connections stay open while tessel runs as a separate process on the same files. The
    // one to INTO serves twice: for the state before the merge and for the rows added by it.
    into = SqliteDb::Open(folder + "/into.db", "", false, &error);
    from = SqliteDb::Open(folder + "/from.db", "", true, &error);
    ASSERT_TRUE(into && from) << error;
    for (const TableDesc& table : AllTables()) {
      // Remembers the highest number in each INTO table before the merge. Added later counts only
      // rows above it, which relies on new rows getting higher numbers: with 120 as the last, rows
      // 121 to 130 are ten added ones. An empty table gives 0, so all its later rows count.
      const std::vector<Record> rows = Rows(*into, table.kind, std::string(table.IdColumn()) + " = (SELECT MAX(" +
                                                                 table.IdColumn() + ") FROM " + table.name + ")");
      lastBefore[table.kind] = rows.empty() ? 0 : rows.front().Id();
    }
    // Must be read before the merge, because afterwards the codes it brought could not be told
    // from those INTO already had.
    for (const Record& procedure : Rows(*into, Kind::Procedure)) intoCodesBefore.insert(procedure.Text(col::Procedu2_Code));
  }

  // The rows of `kind` the merge added to INTO, that pass `keep`.
  template <typename Keep>
  long Added(Kind kind, Keep keep) {
    // keep splits one table by purpose: treatment notes, for example, are counted apart for
    // claims, plans and plan treatments.
    long count = 0;
    for (const Record& row : Rows(*into, kind, std::string(Describe(kind).IdColumn()) + " > ?", {lastBefore[kind]})) {
      if (keep(row)) ++count;
    }
    return count;
  }
  long Added(Kind kind) {
    return Added(kind, [](const Record&) { return true; });
  }

  // Declared before the connections, so that members being destroyed in reverse order closes both
  // databases before the folder object goes.
  TempDir dir;
  std::string folder;
  std::unique_ptr<GenDB> into;
  std::unique_ptr<GenDB> from;
  std::map<Kind, int64_t> lastBefore;
  std::set<std::string> intoCodesBefore;
};

TEST_F(TransferCountsTest, IntoGainsTheMovedPatientsRecordsLessTheLoggedDuplicates) {
  const std::string out = dir.File("out.txt");
  // The variable set before the program name holds for that one command only. The redirection of
  // standard error comes after that of standard output, so both end up in out.txt and are shown on
  // failure.
  ASSERT_EQ(std::system(("cd " + folder + " && CLINORA_DBDIR=" + folder + " " + kTessel +
                         " --batch --tasks tier1,tier2,tier3 --yes > " + out + " 2>&1")
                            .c_str()),
            0)
      << ReadTextFile(out);

  // The moved patients, by their FROM chart number.
  std::map<std::string, Moved> moved;
  // Each line pairs a FROM chart number with the INTO one. Both patients must be found, or the
  // expected counts would silently leave one out.
  for (const std::string& line : Lines(FileStartingWith(folder, "chartno-"))) {
    const size_t comma = line.find(',');
    const Record fromPatient = OneRow(*from, Kind::Patient, "PAT_CHARTNO = ?", {line.substr(0, comma)});
    const Record intoPatient = OneRow(*into, Kind::Patient, "PAT_CHARTNO = ?", {line.substr(comma + 1)});
    ASSERT_TRUE(fromPatient.valid() && intoPatient.valid()) << line;
    // The values follow the order of the members of Moved, so a change to that struct has to be
    // made here as well.
    moved[line.substr(0, comma)] = {fromPatient.Id(), intoPatient.Id(), intoPatient.Text(col::PAT_OLDHSCNUM).empty(),
                                    fromPatient.Long(col::PAT_P2AUTODEC), intoPatient.Long(col::PAT_P2AUTODEC)};
  }
  // Of 400 patients more than 300 must have moved. If hardly any had, the expected and the added
  // counts could agree near zero and prove nothing.
  ASSERT_GT(moved.size(), 300u);
  std::map<int64_t, std::string> chartOf;  // FROM patient -> FROM chart number
  for (const auto& [chart, patient] : moved) chartOf[patient.fromId] = chart;
  const auto lines = DuplicateLines(folder);
  // Returns a reference, so the empty list for a tag without lines is static and outlives the
  // call.
  const auto dups = [&](const char* tag) -> const std::vector<Duplicate>& {
    static const std::vector<Duplicate> kNone;
    const auto it = lines.find(tag);
    return it == lines.end() ? kNone : it->second;
  };

  // Claims and plans with their treatments and notes.
  std::set<std::string> dupClaims;  // FROM claim numbers
  for (const Duplicate& d : dups("CLM")) dupClaims.insert(d.fields[1]);
  std::multiset<std::vector<std::string>> dupTreatments;  // claim number, date, code, status, tooth, surface
  for (const Duplicate& d : dups("TRT")) {
    // The log's fields are put into the order of the key built from the FROM treatment further
    // down, claim number first. Both orders must change together, or no duplicate would be
    // recognised.
    dupTreatments.insert({d.fields[1], d.fields[0], d.fields[2], d.fields[4], d.fields[5], d.fields[6]});
  }
  std::set<std::pair<std::string, std::string>> dupPlans;  // chart number, plan text
  for (const Duplicate& d : dups("PROP")) dupPlans.insert({d.chart, d.fields[1]});
  std::multiset<std::vector<std::string>> dupPlanTreatments;
  for (const Duplicate& d : dups("TTRT")) {
    // The key starts with the chart number, because different patients can have plans with the
    // same text.
    dupPlanTreatments.insert({d.chart, d.fields[1], d.fields[0], d.fields[2], d.fields[4], d.fields[5], d.fields[6]});
  }

  // What INTO should gain, added up from FROM alone. newCodes is a set because a procedure code is
  // expected to be added once, however many treatments use it.
  struct Expected {
    long claims = 0, claimTreatments = 0, claimNotes = 0, claimTreatmentNotes = 0;
    long plans = 0, planTreatments = 0, planNotes = 0, planTreatmentNotes = 0;
    long charges = 0, chartTreatments = 0, marks = 0, chartNotes = 0, perio = 0, details = 0;
    std::set<std::string> newCodes;
  } expected;

  const auto chartTreatment = [&](int64_t number, int64_t chartPatient, Record* row) {
    // Asks for the patient as well as the number, so a link that leads into another patient's
    // chart finds nothing. The output row is only written when the result is true.
    const auto rows = Rows(*from, Kind::ChartTreatment, "TREATME2_AutoDec = ? AND TREATME2_PId = ?", {number, chartPatient});
    if (rows.empty()) return false;
    *row = rows.front();
    return true;
  };
  const auto procedureCode = [&](int64_t procedure) {
    const auto rows = Rows(*from, Kind::Procedure, "Procedu2_AutoDec = ?", {procedure});
    // An unknown procedure gives an empty code, which the callers never count as new.
    return rows.empty() ? std::string() : rows.front().Text(col::Procedu2_Code);
  };
  // A chart copy of `row` and its marks.
  const auto copiesChart = [&](const Record& row) {
    ++expected.chartTreatments;
    // Marks belong to the pair of chart patient and treatment, and all of them follow the copied
    // treatment.
    expected.marks += static_cast<long>(Rows(*from, Kind::ChartMark, "GRAPHP2_PId = ? AND GRAPHP2_TxId = ?",
                                             {row.Long(col::TREATME2_PId), row.Id()}).size());
    const std::string code = procedureCode(row.Long(col::TREATME2_CodeId));
    if (!code.empty() && !intoCodesBefore.count(code)) expected.newCodes.insert(code);
  };
  // The chart copies of a copied treatment's notes.
  const auto treatmentNotes = [&](const std::vector<Record>& notes, const Moved& patient, int64_t chartLink, bool charted,
                                  long* count) {
    *count += static_cast<long>(notes.size());
    // The notes themselves have been counted by now, chart or no chart. Only their chart copies
    // depend on the treatment having been copied into the chart.
    if (!charted) return;
    for (const Record& note : notes) {
      if (note.Long(col::TNOT_N2AUTODEC) == 0) continue;
      // A chart note is found by the number in the treatment note or, failing that, by the note's
      // own number together with the chart patient and the treatment link. A note that fits both
      // ways still counts once.
      const bool found = !Rows(*from, Kind::ChartNote, "NOTES2_AutoDec = ?", {note.Long(col::TNOT_N2AUTODEC)}).empty() ||
                         !Rows(*from, Kind::ChartNote, "NOTES2_VnxId = ? AND NOTES2_PId = ? AND NOTES2_LTime = ?",
                               {note.Id(), patient.fromChart, chartLink}).empty();
      if (found) ++expected.chartNotes;
    }
  };
  // A claim or plan treatment that is copied, with its chart copy and notes.
  const auto copiesTreatment = [&](const Record& treatment, int64_t link, const Moved& patient, Link notesLink,
                                   long* noteCount) {
    Record chart(Kind::ChartTreatment);
    // The lookup comes last, so it is only made for a patient with a chart on both sides and a
    // treatment that has a link. When charted is false, chart stays blank and must not be used.
    const bool charted = patient.Charted() && link != 0 && chartTreatment(link, patient.fromChart, &chart);
    if (charted) copiesChart(chart);
    // Claim and plan treatments are named by different columns of the same note table. The column
    // is taken from the link's description, so one lambda serves both.
    const int memberColumn = DescribeLink(notesLink)->memberColumn;
    const std::string owner = Describe(Kind::TreatmentNote).columns[static_cast<size_t>(memberColumn)].name;
    treatmentNotes(Rows(*from, Kind::TreatmentNote, owner + " = ?", {treatment.Id()}), patient, link, charted,
                   noteCount);
  };

  for (const auto& [fromChartNumber, patient] : moved) {
    for (const Record& claim : Rows(*from, Kind::Claim, "PCLM_PATID = ?", {patient.fromId})) {
      const auto treatments = Rows(*from, Kind::ClaimTreatment, "CTRT_PCLMID = ?", {claim.Id()});
      const auto notes = Rows(*from, Kind::PatientNote, "PNOT_PCLMID = ?", {claim.Id()});
      // Leaving out a claim leaves out its treatments and notes too. treatments still includes
      // deleted ones here, so a claim with nothing but deleted treatments is expected to be
      // copied, though without them.
      if (dupClaims.count(claim.Text(col::PCLM_CLAIMNO)) || (treatments.empty() && notes.empty())) continue;
      ++expected.claims;
      expected.claimNotes += static_cast<long>(notes.size());
      for (const Record& treatment : treatments) {
        if (treatment.Long(col::CTRT_DEL_DATE) != 0) continue;
        const std::vector<std::string> key = {treatment.Text(col::CTRT_CLAIMNO), std::to_string(treatment.Long(col::CTRT_DATE)),
                                              treatment.Text(col::CTRT_CODE), treatment.Text(col::CTRT_STATUS),
                                              treatment.Text(col::CTRT_TOOTH), treatment.Text(col::CTRT_SURFACE)};
        // The key is only looked up, not removed, so all FROM treatments with this key are left
        // out. The PRE lines below are used up one by one instead.
        if (dupTreatments.count(key)) continue;
        ++expected.claimTreatments;
        copiesTreatment(treatment, treatment.Long(col::ctrt_t2autodec), patient, Link::ClaimTreatmentNotes,
                        &expected.claimTreatmentNotes);
      }
    }
    for (const Record& plan : Rows(*from, Kind::TreatmentPlan, "PTXP_PATID = ?", {patient.fromId})) {
      const auto treatments = Rows(*from, Kind::PlanTreatment, "TTRT_TXPID = ?", {plan.Id()});
      // Notes that name a plan treatment are left out here, because copiesTreatment counts them
      // with their treatment.
      const auto notes = Rows(*from, Kind::TreatmentNote, "TNOT_PTXPID = ? AND TNOT_TTRTID = 0", {plan.Id()});
      // Same rule as for claims: a logged duplicate, or a plan with neither treatments nor notes,
      // adds nothing at all.
      if (dupPlans.count({fromChartNumber, plan.Text(col::PTXP_TEXT)}) || (treatments.empty() && notes.empty())) continue;
      ++expected.plans;
      expected.planNotes += static_cast<long>(notes.size());
      for (const Record& treatment : treatments) {
        if (treatment.Long(col::TTRT_DEL_DATE) != 0) continue;
        const std::vector<std::string> key = {fromChartNumber, treatment.Text(col::TTRT_TEXT),
                                              std::to_string(treatment.Long(col::TTRT_DATE)), treatment.Text(col::TTRT_CODE),
                                              treatment.Text(col::TTRT_STATUS), treatment.Text(col::TTRT_TOOTH),
                                              treatment.Text(col::TTRT_SURFACE)};
        if (dupPlanTreatments.count(key)) continue;
        ++expected.planTreatments;
        copiesTreatment(treatment, treatment.Long(col::ttrt_t2autodec), patient, Link::PlanTreatmentNotes,
                        &expected.planTreatmentNotes);
      }
    }
    // Office charges need no chart, so they are counted before patients without one are passed
    // over. Logged duplicates are taken off the total at the end.
    expected.charges += static_cast<long>(Rows(*from, Kind::OfficeCharge, "POCH_PATID = ?", {patient.fromId}).size());
    if (!patient.Charted()) continue;
    // Details are expected only for patients that are not matched, while perio records are
    // expected for both sorts.
    if (!patient.matched) {
      expected.details += static_cast<long>(Rows(*from, Kind::ChartDetail, "DETAIL2_PID = ?", {patient.fromChart}).size());
    }
    expected.perio +=
        static_cast<long>(Rows(*from, Kind::Perio, "PERIOP2_PID = ? AND PERIOP2_Status = 0", {patient.fromChart}).size());
  }

  // Charted treatments (status 3), less the duplicates the log names by
  // days, INTO procedure code and site.
  std::map<int64_t, std::string> intoCode;
  // Read after the merge, so that procedures added by it can be found as well.
  for (const Record& procedure : Rows(*into, Kind::Procedure)) intoCode[procedure.Id()] = procedure.Text(col::Procedu2_Code);
  std::multiset<std::vector<std::string>> dupCharted;  // chart number, days, code, site
  for (const Duplicate& d : dups("PRE")) {
    // The log gives the procedure by its INTO number, which means nothing in FROM. Translating it
    // into the code gives a key that can be compared with FROM rows.
    dupCharted.insert({d.chart, d.fields[1], intoCode[std::stoll(d.fields[2])], d.fields[3]});
  }
  for (const auto& [fromChartNumber, patient] : moved) {
    if (!patient.Charted()) continue;
    // The totals hold only if no row with status 3 is also reached through a claim or plan
    // treatment, since both passes would then count it.
    for (const Record& row : Rows(*from, Kind::ChartTreatment, "TREATME2_PId = ? AND TREATME2_Status = 3", {patient.fromChart})) {
      const std::vector<std::string> key = {fromChartNumber, std::to_string(row.Long(col::TREATME2_Days)),
                                            procedureCode(row.Long(col::TREATME2_CodeId)),
                                            std::to_string(row.Long(col::TREATME2_Site))};
      const auto dup = dupCharted.find(key);
      if (dup != dupCharted.end()) {
        // Erasing by iterator removes one entry, erasing by key would remove all equal ones. With
        // three equal FROM rows and one log line, one row is the duplicate and two are expected as
        // copies.
        dupCharted.erase(dup);
        const std::string code = procedureCode(row.Long(col::TREATME2_CodeId));
        if (!code.empty() && !intoCodesBefore.count(code)) expected.newCodes.insert(code);  // mapped before the test
        continue;
      }
      copiesChart(row);
    }
  }
  // Each PRE line must have been used up by a FROM row. One left over would mean a duplicate was
  // logged for something the patients do not have.
  EXPECT_TRUE(dupCharted.empty()) << dupCharted.size() << " DUP PRE lines name no FROM treatment";

  // Every kind of these transfers has work in the sample...
  for (const char* tag : {"CLM", "TRT", "PROP", "TTRT", "POCH", "PRE", "PERIO"}) EXPECT_FALSE(dups(tag).empty()) << "no *** DUP " << tag;
  // If an expected count were zero, its comparison below could pass without the merge having
  // copied anything of that kind.
  EXPECT_GT(expected.claimTreatmentNotes, 0);
  EXPECT_GT(expected.planTreatmentNotes, 0);
  EXPECT_GT(expected.chartNotes, 0);
  EXPECT_GT(expected.details, 0);
  EXPECT_FALSE(expected.newCodes.empty());

  // ...and INTO gains what FROM holds less the logged duplicates.
  const auto duplicatesOf = [&](const char* tag) { return static_cast<long>(dups(tag).size()); };
  // Claims and plans had their duplicates left out while counting, because their treatments and
  // notes go with them. Nothing is subtracted here.
  EXPECT_EQ(Added(Kind::Claim), expected.claims);
  EXPECT_EQ(Added(Kind::ClaimTreatment), expected.claimTreatments);
  EXPECT_EQ(Added(Kind::PatientNote, [](const Record& r) { return r.Long(col::PNOT_PCLMID) != 0; }), expected.claimNotes);
  EXPECT_EQ(Added(Kind::TreatmentNote, [](const Record& r) { return r.Long(col::TNOT_CTRTID) != 0; }),
            expected.claimTreatmentNotes);
  EXPECT_EQ(Added(Kind::TreatmentPlan), expected.plans);
  EXPECT_EQ(Added(Kind::PlanTreatment), expected.planTreatments);
  // The same condition on TNOT_TTRTID as in the FROM query, so that notes of plan treatments are
  // counted only by the next check.
  EXPECT_EQ(Added(Kind::TreatmentNote, [](const Record& r) { return r.Long(col::TNOT_PTXPID) != 0 && r.Long(col::TNOT_TTRTID) == 0; }),
            expected.planNotes);
  EXPECT_EQ(Added(Kind::TreatmentNote, [](const Record& r) { return r.Long(col::TNOT_TTRTID) != 0; }),
            expected.planTreatmentNotes);
  // Nothing else counted here hangs on a charge, so the number of log lines can simply be
  // subtracted. The same is done for perio.
  EXPECT_EQ(Added(Kind::OfficeCharge), expected.charges - duplicatesOf("POCH"));
  EXPECT_EQ(Added(Kind::ChartTreatment), expected.chartTreatments);
  EXPECT_EQ(Added(Kind::ChartMark), expected.marks);
  // NOTES2_LTime is the treatment link by which chart notes are looked up above. Those with 0
  // belong to no treatment and are not part of the expected count.
  EXPECT_EQ(Added(Kind::ChartNote, [](const Record& r) { return r.Long(col::NOTES2_LTime) != 0; }), expected.chartNotes);
  EXPECT_EQ(Added(Kind::Perio), expected.perio - duplicatesOf("PERIO"));
  EXPECT_EQ(Added(Kind::ChartDetail), expected.details);
  EXPECT_EQ(Added(Kind::Procedure), static_cast<long>(expected.newCodes.size()));
  // The log is found by the day's date, so the merge and this check have to fall on the same day.
  const std::string log = "Tessel-" + std::to_string(ldate_today()) + ".log";
  EXPECT_EQ(FileStartingWith(folder + "/TesselLogs", log).find("NOT WRITTEN"), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
