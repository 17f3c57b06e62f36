#pragma once
// Two real practices in a test's folder and a merge context over them, as
// the program builds it: INTO read and written, FROM written by the test
// through a connection of its own and read by the context through a
// read-only one, the practice settings files and TESSEL.ini beside them, a
// run log the test can read back and a chart-number file.

#include <memory>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "context/operator.h"
#include "platform/util/settings_file.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

class ContextBuilder {
 public:
  // Makes into.db and from.db, clinora.ini, clinora2.ini and an empty
  // TESSEL.ini in `dir`.
  ContextBuilder(const TempDir& dir, Operator& op);

  GenDB& into() { return *into_; }
  // FROM as the test writes it.
  GenDB& from() { return *fromSetup_; }

  // The merge context, made on first use: logging on (dir/run.log), the
  // chart-number file dir/chartno.csv open, TIER 1 chosen. Tests set its
  // settings fields directly.
  MergeContext& ctx();

  // The run log's lines without their time stamps: "<prefix> <message>".
  std::vector<std::string> LogLines() const;

 private:
  const TempDir& dir_;
  Operator& op_;
  std::unique_ptr<GenDB> into_;
  std::unique_ptr<GenDB> fromSetup_;
  std::unique_ptr<GenDB> fromRead_;
  SettingsFile intoSettings_;
  SettingsFile fromSettings_;
  std::unique_ptr<MergeContext> ctx_;
};

}  // namespace tessel::test
