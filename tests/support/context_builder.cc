/*
 * Builds two practice databases and a merge context over them for one test. The constructor makes
 * the databases and writes the settings files; the first ctx() call opens FROM again read-only,
 * loads the settings and wires it all together. LogLines() then reads back what was logged to
 * run.log.
 */
#include "tests/support/context_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/practice_fixture.h"

namespace tessel::test {

// Keeps references to dir and op, so both must outlive this object.
ContextBuilder::ContextBuilder(const TempDir& dir, Operator& op)
    : dir_(dir), op_(op), into_(MakePractice(dir, "into.db")), fromSetup_(MakePractice(dir, "from.db")) {
  WriteTextFile(dir.File("clinora.ini"), PracticeDatabaseSection(dir, "into.db") + "[SYSTEM]\nDocumentDir=\n");
  WriteTextFile(dir.File("clinora2.ini"), PracticeDatabaseSection(dir, "from.db") + "[SYSTEM]\nDocumentDir=\n");
  WriteTextFile(dir.File("TESSEL.ini"), "[TESSEL]\n");
}

MergeContext& ContextBuilder::ctx() {
  if (ctx_) return *ctx_;
  std::string error;
  fromRead_ = OpenPractice(dir_, "from.db", "", true, &error);
  if (!fromRead_) {
    ADD_FAILURE() << error;
    // The function returns a reference, so without FROM there is nothing to hand back and the
    // program ends.
    std::abort();
  }
  (void)intoSettings_.Load(dir_.File("clinora.ini"), &error);
  (void)fromSettings_.Load(dir_.File("clinora2.ini"), &error);
  MergeContextParts parts;
  parts.into = into_.get();
  parts.from = fromRead_.get();
  parts.intoPracticeSettings = &intoSettings_;
  parts.fromPracticeSettings = &fromSettings_;
  parts.intoPracticeSettingsPath = dir_.File("clinora.ini");
  parts.op = &op_;
  // The context gets raw pointers to members; ctx_ is declared last and so destroyed before them.
  ctx_ = std::make_unique<MergeContext>(parts);
  ctx_->WorkDir = dir_.path().string();
  ctx_->IniPath = dir_.File("TESSEL.ini");
  ctx_->LogPath = dir_.File("run.log");
  ctx_->Log.Configure(ctx_->LogPath, 1, 0);
  (void)ctx_->ChartNoFile.Open(dir_.File("chartno.csv"));
  ctx_->Tasks.Set(Task::Tier1, true);
  return *ctx_;
}

std::vector<std::string> ContextBuilder::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(dir_.File("run.log")));
  std::string line;
  while (std::getline(in, line)) {
    // "[hh:mm:ss.mmm] <prefix> <message>"
    const size_t stamp = line.find("] ");
    // The 2 skips the bracket and the space: "[09:15:02.120] 000001 text" gives "000001 text". A
    // line without a stamp stays whole.
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
  }
  return lines;
}

}  // namespace tessel::test
