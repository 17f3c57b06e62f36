// The possible-matches review in a merge and alone: the same list both ways,
// and a merge that decides exactly as it does without it.
#include "merge/possible_matches_review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "identity/review/possible_matches_file.h"
#include "merge/merge_driver.h"
#include "platform/records/kinds.h"
#include "platform/util/paths.h"
#include "tests/support/context_builder.h"
#include "tests/support/test_patient.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/practice_rows.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

// Two practices in a folder of their own, with a merge context over them.
struct Practices {
  Practices() : builder(std::make_unique<ContextBuilder>(dir, op)) {
    MergeContext& c = ctx();
    c.MergePatients = 'Y';
    c.KeepFamily = 'Y';
  }
  MergeContext& ctx() { return builder->ctx(); }
  GenDB& into() { return builder->into(); }
  GenDB& from() { return builder->from(); }
  std::string ListFile() const { return PossibleMatchesPath(dir.path().string(), ldate_today()); }

  TempDir dir;
  RecordingOperator op;
  std::unique_ptr<ContextBuilder> builder;
};

TestPatient Person(std::string fname, long birth, char sex, char guarantor = 'N') {
  return {.lname = "SMITH", .fname = std::move(fname), .birthdate = birth, .sex = sex, .guarantor = guarantor,
          .addr1 = "1 MAIN ST", .hphone = "2505550001"};
}

// INTO: John and Mary Smith, and Robert Brown. FROM: John (found), Mary with
// a slip in her birth date and Tom (new) in one family; Bob Brown, whom the
// rules do not know for Robert, in another.
void Fill(Practices& p) {
  const int64_t intoSmiths = Insert(p.into(), MakeAccount("SMITH", "JOHN"));
  Insert(p.into(), MakePatient(Person("JOHN", 19700101, 'M', 'Y'), intoSmiths));
  Insert(p.into(), MakePatient(Person("MARY", 19720202, 'F'), intoSmiths));
  const int64_t intoBrowns = Insert(p.into(), MakeAccount("BROWN", "ROBERT"));
  TestPatient robert{.lname = "BROWN", .fname = "ROBERT", .birthdate = 19600505, .sex = 'M', .guarantor = 'Y',
                     .addr1 = "9 ELM RD", .hphone = "2505550009"};
  Insert(p.into(), MakePatient(robert, intoBrowns));
  Record counter(Kind::SystemParameters);
  counter.Set(col::SYS_LAST_CHART, "100");
  Insert(p.into(), counter);

  const int64_t fromSmiths = Insert(p.from(), MakeAccount("SMITH", "JOHN"));
  Insert(p.from(), MakePatient(Person("JOHN", 19700101, 'M', 'Y'), fromSmiths));
  Insert(p.from(), MakePatient(Person("MARY", 19720220, 'F'), fromSmiths));
  Insert(p.from(), MakePatient(Person("TOM", 20000303, 'M'), fromSmiths));
  const int64_t fromBrowns = Insert(p.from(), MakeAccount("BROWN", "BOB"));
  robert.fname = "BOB";
  Insert(p.from(), MakePatient(robert, fromBrowns));
}

// Every row of every table of `db`, one line each, in table and id order.

// The log without the review's own lines.
std::vector<std::string> Decisions(const Practices& p) {
  std::vector<std::string> lines;
  for (const std::string& line : p.builder->LogLines()) {
    if (line.find("POSSIBLE MATCHES") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The fields of one CSV line (quoted fields with doubled quotes).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The candidates in a list file, best first: "FROM PAT_ID > INTO PAT_ID".
std::vector<std::string> Pairs(const std::string& file) {
  std::vector<std::string> pairs;
  std::istringstream in(ReadTextFile(file));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Fields(line);
    pairs.push_back(fields.at(0) + " > " + fields.at(4));
  }
  return pairs;
}

// The last field of each line: the chart number the FROM patient got in INTO.
std::vector<std::string> ChartsInInto(const std::string& file) {
  std::vector<std::string> charts;
  std::istringstream in(ReadTextFile(file));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) charts.push_back(Fields(line).back());
  return charts;
}

TEST(PossibleMatchesReviewTest, AMergeWithTheListLeavesIntoAsAMergeWithout) {
  Practices without, with;
  for (Practices* p : {&without, &with}) {
    Fill(*p);
    p->ctx().Tasks.review = p == &with;
    RunMerge(p->ctx());
  }
  EXPECT_EQ(Decisions(with), Decisions(without));
  EXPECT_EQ(ReadTextFile(with.dir.File("chartno.csv")), ReadTextFile(without.dir.File("chartno.csv")));
  ASSERT_EQ(with.op.told.size(), 2u);
  EXPECT_EQ(with.op.told[0], "Merge Completed!");
  EXPECT_EQ(with.op.told[1].rfind("Possible matches: 2 of 3 unmatched patients to check in ", 0), 0u);
  EXPECT_EQ(without.op.told, (std::vector<std::string>{"Merge Completed!"}));
  // The same INTO, the run journal included (but for when it ran and where
  // its chart-number file lies).
  EXPECT_EQ(DumpPractice(with.into(), {{with.dir.path().string(), "<folder>"}}),
            DumpPractice(without.into(), {{without.dir.path().string(), "<folder>"}}));
  // Bob (Robert) and Mary (the slip), not Tom.
  EXPECT_EQ(Pairs(with.ListFile()), (std::vector<std::string>{"4 > 3", "2 > 2"}));
  EXPECT_FALSE(FileExists(without.ListFile()));
}

TEST(PossibleMatchesReviewTest, TheReviewAloneWritesTheSameListAndNothingToInto) {
  Practices alone, merged;
  Fill(alone);
  Fill(merged);
  const std::string before = DumpPractice(alone.into());
  alone.ctx().Tasks.Clear();
  alone.ctx().Tasks.review = true;
  RunReview(alone.ctx());
  EXPECT_EQ(DumpPractice(alone.into()), before);
  EXPECT_EQ(alone.op.told,
            (std::vector<std::string>{"Possible matches: 2 of 3 unmatched patients to check in " +
                                      alone.ListFile().substr(alone.ListFile().find_last_of('/') + 1)}));
  EXPECT_EQ(alone.op.meter.title, "Finding Possible Matches...Please wait...");

  merged.ctx().Tasks.review = true;
  RunMerge(merged.ctx());
  EXPECT_EQ(Pairs(alone.ListFile()), Pairs(merged.ListFile()));
  EXPECT_EQ(Pairs(alone.ListFile()), (std::vector<std::string>{"4 > 3", "2 > 2"}));
  // After the merge each line names the chart number its FROM patient got
  // in INTO, as the chart-number file does; the review alone has none.
  EXPECT_EQ(ChartsInInto(alone.ListFile()), (std::vector<std::string>{"", ""}));
  const std::vector<std::string> charts = ChartsInInto(merged.ListFile());
  ASSERT_EQ(charts.size(), 2u);
  const std::string chartLines = ReadTextFile(merged.dir.File("chartno.csv"));
  for (const std::string& chart : charts) {
    EXPECT_FALSE(chart.empty());
    EXPECT_NE(chartLines.find("," + chart), std::string::npos) << chart << "\n" << chartLines;
  }
  EXPECT_NE(charts[0], charts[1]);
  // The review is a phase of the merge's run of its own.
  const auto& phases = merged.ctx().Facts.phases;
  EXPECT_TRUE(std::any_of(phases.begin(), phases.end(), [](const auto& p) { return p.first == "Possible matches"; }));
}

TEST(PossibleMatchesReviewTest, AMergeWithoutPatientMatchingMakesNoList) {
  Practices p;
  Fill(p);
  p.ctx().MergePatients = 'N';
  p.ctx().Tasks.review = true;
  RunMerge(p.ctx());
  EXPECT_FALSE(FileExists(p.ListFile()));
  ASSERT_EQ(p.op.told.size(), 2u);
  EXPECT_EQ(p.op.told[0], "Merge Completed!");
  EXPECT_NE(p.op.told[1].find("without patient matching"), std::string::npos) << p.op.told[1];
}

}  // namespace
}  // namespace tessel::test
