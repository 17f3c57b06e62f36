#pragma once
// A merge run over two real practices in a temporary folder: INTO, and FROM
// written by the test and then read through a read-only connection, as the
// program opens it. An operator that records what it is told, a meter that
// can cancel, and a run log and chart-number file the tests read back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "context/task_outcome.h"
#include "context/operator.h"
#include "tests/support/context_builder.h"
#include "tests/support/test_patient.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/practice_rows.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

class MergeTest : public ::testing::Test {
 protected:
  MergeTest();

  // INTO, and the FROM practice as the test writes it.
  GenDB& into() { return practices_.into(); }
  GenDB& from() { return practices_.from(); }

  // The merge context (made on first use); TIER 1 chosen, logging on, the
  // chart-number file open. Tests set its settings fields directly.
  MergeContext& ctx() { return practices_.ctx(); }
  void Choose(std::initializer_list<Task> tasks);
  // Runs the merge; its outcome goes to `outcome`.
  void Run();

  // Inserts into FROM; returns the new id.
  int64_t AddFromAccount(const std::string& lname = "SMITH", const std::string& fname = "JOHN");
  int64_t AddFromPatient(int64_t accountId, const TestPatient& given);
  int64_t AddIntoAccount(const std::string& lname = "SMITH", const std::string& fname = "JOHN");
  int64_t AddIntoPatient(int64_t accountId, const TestPatient& given);
  // SYSPARM row 1 of INTO with this SYS_LAST_CHART.
  void SetLastChart(const std::string& value);
  std::string LastChart();

  void WriteIni(const std::string& text);
  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const { return practices_.LogLines(); }
  // True when some log line contains `text`.
  bool Logged(const std::string& text) const;
  std::vector<std::string> ChartFileLines() const;

  RecordingOperator op;
  TempDir dir;
  TaskOutcome outcome = TaskOutcome::Completed;

 private:
  ContextBuilder practices_;
};

}  // namespace tessel::test
