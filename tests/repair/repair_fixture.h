#pragma once
// The repair passes over two real practices in a temporary folder: INTO as an
// earlier merge left it, and FROM, written by the test and read through a
// read-only connection as the program opens it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "tests/support/context_builder.h"
#include "tests/support/test_patient.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/practice_rows.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

class RepairTest : public ::testing::Test {
 protected:
  RepairTest() : practices_(dir, op) {}

  GenDB& into() { return practices_.into(); }
  GenDB& from() { return practices_.from(); }
  // The context (made on first use), logging on; Choose picks its tasks.
  MergeContext& ctx() { return practices_.ctx(); }
  void Choose(std::initializer_list<Task> tasks);
  void WriteIni(const std::string& text);

  int64_t AddAccount(GenDB& db, const std::string& lname = "SMITH") { return Insert(db, MakeAccount(lname, "JOHN")); }
  int64_t AddPatient(GenDB& db, int64_t accountId, const TestPatient& given) {
    return Insert(db, MakePatient(given, accountId));
  }
  // Adds `count` chart patients to `db`; returns the id of the last.
  int64_t AddChartPatients(GenDB& db, int count);

  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const { return practices_.LogLines(); }
  bool Logged(const std::string& text) const;
  // The log lines from line `first` on whose message (after the prefix and its
  // blank) begins with one of `starts`.
  std::vector<std::string> LinesStartingWith(std::initializer_list<const char*> starts, size_t first = 0) const;

  // Makes every UPDATE of `table` (no prefix) whose new row passes `when` (an
  // SQL condition on NEW) fail as a refused record, with `message`.
  static void RefuseUpdates(GenDB& db, const std::string& table, const std::string& when, const std::string& message);
  // Makes every `event` ("INSERT" or "UPDATE") of `table` whose new row
  // passes `when` fail as a full disk does, which breaks the run.
  static void FailStorageOn(GenDB& db, const std::string& event, const std::string& table, const std::string& when);

  // Every row of every table of `db`, in table and id order.
  static std::vector<Record> Dump(GenDB& db);

  RecordingOperator op;
  TempDir dir;

 private:
  ContextBuilder practices_;
};

}  // namespace tessel::test
