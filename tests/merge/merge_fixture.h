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
#include "platform/util/settings_file.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// A test patient; PAT_PNAME is the first name unless given.
struct PatientSpec {
  std::string lname = "SMITH";
  std::string fname = "ANNA";
  std::string pname{};
  long birthdate = 19800101;
  char sex = 'F';
  char guarantor = 'N';
  char insured = 'N';
  std::string chartno{};
  std::string dentist{};
  std::string hygienist{};
  std::string addr1 = "1 MAIN ST";
  long deleteDate = 0;
  long p2autodec = 0;
};

Record MakeAccount(const std::string& lname, const std::string& fname);
Record MakePatient(const PatientSpec& given, int64_t accountId);

// Every row of a kind (optionally "WHERE ..." with values), in id order.
std::vector<Record> Rows(GenDB& db, Kind kind, const std::string& where = "", const SqlParams& params = {});
// The single row matching; an invalid Record when there is not exactly one.
Record OneRow(GenDB& db, Kind kind, const std::string& where, const SqlParams& params = {});

// Makes every insert into `table` of `db` whose new row passes `when` (an SQL
// condition on NEW, "TRUE" for all) fail with `message`, on either engine.
void RefuseInserts(GenDB& db, const std::string& table, const std::string& when, const std::string& message);

class MergeTest : public ::testing::Test {
 protected:
  MergeTest();

  // INTO, and the FROM practice as the test writes it.
  GenDB& into() { return *into_; }
  GenDB& from() { return *fromSetup_; }

  // The merge context (made on first use); TIER 1 chosen, logging on, the
  // chart-number file open. Tests set its settings fields directly.
  MergeContext& ctx();
  void Choose(std::initializer_list<Task> tasks);
  // Runs the merge; its outcome goes to `outcome`.
  void Run();

  // Inserts into FROM; returns the new id.
  int64_t AddFromAccount(const std::string& lname = "SMITH", const std::string& fname = "JOHN");
  int64_t AddFromPatient(int64_t accountId, const PatientSpec& given);
  int64_t AddIntoAccount(const std::string& lname = "SMITH", const std::string& fname = "JOHN");
  int64_t AddIntoPatient(int64_t accountId, const PatientSpec& given);
  // SYSPARM row 1 of INTO with this SYS_LAST_CHART.
  void SetLastChart(const std::string& value);
  std::string LastChart();

  void WriteIni(const std::string& text);
  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const;
  // True when some log line contains `text`.
  bool Logged(const std::string& text) const;
  std::vector<std::string> ChartFileLines() const;

  RecordingOperator op;
  TempDir dir;
  TaskOutcome outcome = TaskOutcome::Completed;

 private:
  std::unique_ptr<GenDB> into_;
  std::unique_ptr<GenDB> fromSetup_;
  std::unique_ptr<GenDB> fromRead_;
  SettingsFile intoSettings_;
  SettingsFile fromSettings_;
  std::unique_ptr<MergeContext> ctx_;
};

}  // namespace tessel::test
