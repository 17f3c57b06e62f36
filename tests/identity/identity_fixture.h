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
#include "tests/support/temp_dir.h"

namespace tessel::test {

// What the meter of a run was told, kept after the meter is gone.
struct MeterRecord {
  std::string title;
  long total = -1;
  long counter = 0;
  long increments = 0;
  bool closed = false;
  int opened = 0;
};

// Answers every question with `answer`, collects the messages, and opens
// meters that report into `meter` and say Cancelled once `cancelAfter`
// increments have been made (never when it is negative).
class RecordingOperator final : public Operator {
 public:
  bool ChooseTasks(TaskFlags&, const std::string&, const std::string&) override { return false; }
  bool Ask(const std::string& question) override;
  void Tell(const std::string& message) override { told.push_back(message); }
  void Fail(const std::string& message, const std::string&) override { failed.push_back(message); }
  std::unique_ptr<Meter> OpenMeter() override;

  bool answer = true;
  long cancelAfter = -1;
  std::vector<std::string> asked;
  std::vector<std::string> told;
  std::vector<std::string> failed;
  MeterRecord meter;
};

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

Record MakePatient(const PatientSpec& spec);

class IdentityFixture {
 public:
  IdentityFixture();

  // Inserts a patient into INTO; returns its PAT_ID.
  int64_t AddInto(const PatientSpec& spec);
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
