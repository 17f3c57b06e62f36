#pragma once
// A merge context over a real, empty INTO practice in a temporary folder, an
// operator that records what it was told, and a run log the tests can read.

#include <memory>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "context/operator.h"
#include "platform/util/settings_file.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// Fields of a test patient; everything else stays 0 or "".
struct PatientSpec {
  std::string lname;
  std::string fname;
  std::string pname;
  long birthdate = 0;
  std::string sex;
  std::string status = "A";
  std::string chartno;
  std::string addr1;
  std::string hphone;
  std::string wphone;
  std::string ophone;
  std::string mobile;
  std::string oldhscnum;
  long deleteDate = 0;
  std::string addr2;
  std::string city;
  std::string prov;
  std::string postal;
};

Record MakePatient(const PatientSpec& given);

class IdentityFixture {
 public:
  IdentityFixture();

  // Inserts a patient into INTO; returns its PAT_ID.
  int64_t AddInto(const PatientSpec& given);
  // Writes TESSEL.ini (ctx().IniPath) with this text.
  void WriteIni(const std::string& text);
  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const;

  MergeContext& ctx() { return *ctx_; }
  GenDB& into() { return *into_; }
  RecordingOperator& op() { return op_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<GenDB> into_;
  std::unique_ptr<GenDB> from_;
  SettingsFile intoSettings_;
  SettingsFile fromSettings_;
  RecordingOperator op_;
  std::unique_ptr<MergeContext> ctx_;
};

}  // namespace tessel::test
