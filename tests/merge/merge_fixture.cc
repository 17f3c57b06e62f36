/*
 * Forwards the fixture's calls to a ContextBuilder, which owns both practices and the merge
 * context. Tests insert rows first, then call Run, then read INTO, the log or the chart-number
 * file. The insert helpers hand back new ids, so a patient can be added under the account just
 * made.
 */
#include "tests/merge/merge_fixture.h"

#include <sstream>

#include "merge/merge_driver.h"

namespace tessel::test {

// op and dir are declared before practices_, so both are already constructed when it receives
// them.
MergeTest::MergeTest() : practices_(dir, op) {}

void MergeTest::Choose(std::initializer_list<Task> tasks) {
  // Clearing first makes the list complete: a task chosen earlier, TIER 1 included, stays on only
  // if it is named again.
  ctx().Tasks.Clear();
  for (Task task : tasks) ctx().Tasks.Set(task, true);
}

void MergeTest::Run() { outcome = RunMerge(ctx()); }

int64_t MergeTest::AddFromAccount(const std::string& lname, const std::string& fname) {
  return Insert(from(), MakeAccount(lname, fname));
}

int64_t MergeTest::AddFromPatient(int64_t accountId, const TestPatient& given) {
  return Insert(from(), MakePatient(given, accountId));
}

int64_t MergeTest::AddIntoAccount(const std::string& lname, const std::string& fname) {
  return Insert(into(), MakeAccount(lname, fname));
}

int64_t MergeTest::AddIntoPatient(int64_t accountId, const TestPatient& given) {
  return Insert(into(), MakePatient(given, accountId));
}

void MergeTest::SetLastChart(const std::string& value) {
  Record parameters(Kind::SystemParameters);
  parameters.Set(col::SYS_LAST_CHART, value);
  // LastChart reads SYS_ID 1, so this row must be the table's first.
  ASSERT_EQ(Insert(into(), parameters), 1);
}

std::string MergeTest::LastChart() {
  const Record row = OneRow(into(), Kind::SystemParameters, "SYS_ID = 1");
  return row.valid() ? row.Text(col::SYS_LAST_CHART) : "<none>";
}

void MergeTest::WriteIni(const std::string& text) { ASSERT_TRUE(WriteTextFile(dir.File("TESSEL.ini"), text)); }

bool MergeTest::Logged(const std::string& text) const {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> MergeTest::ChartFileLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(dir.File("chartno.csv")));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace tessel::test
