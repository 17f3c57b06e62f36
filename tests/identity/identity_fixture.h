#pragma once
// A merge context over real, empty INTO and FROM practices in a temporary folder, an
// operator that records what it was told, and a run log the tests can read.

#include <memory>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "tests/support/context_builder.h"
#include "tests/support/test_patient.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

class IdentityFixture {
 public:
  IdentityFixture() : practices_(dir_, op_) {}

  // Inserts a patient into INTO, or FROM; returns its PAT_ID.
  int64_t AddInto(const TestPatient& given) { return Insert(into(), MakePatient(given)); }
  int64_t AddFrom(const TestPatient& given) { return Insert(practices_.from(), MakePatient(given)); }
  // Writes TESSEL.ini (ctx().IniPath) with this text.
  void WriteIni(const std::string& text) { WriteTextFile(ctx().IniPath, text); }
  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const { return practices_.LogLines(); }

  MergeContext& ctx() { return practices_.ctx(); }
  GenDB& into() { return practices_.into(); }
  RecordingOperator& op() { return op_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  RecordingOperator op_;
  ContextBuilder practices_;
};

}  // namespace tessel::test
