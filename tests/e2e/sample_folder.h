#pragma once
// Sample working folders made by the real tessel-sample on the engine of this
// test run (SQLite files, or two databases of their own on the test server),
// and a dump of a practice that two runs can be compared by.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/records/kinds.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"
#include "tests/app/run_binary.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/practice_rows.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// One sample working folder: the folder, and on the server its two databases.
struct SampleFolder {
  std::string path;
  std::unique_ptr<ScratchDatabase> fromDb;  // on the server only
  std::unique_ptr<ScratchDatabase> intoDb;

  std::string File(const std::string& name) const { return path + "/" + name; }
  // Runs tessel in the folder (the folder is also the practice directory).
  ProgramResult Tessel(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    return RunTessel(path, args, path, false, env);
  }
};

// Writes a fresh sample into `path` (which must not exist) with tessel-sample:
// `patients` patients from `seed`, on this run's engine. False (with a test
// failure) when that fails.
inline bool MakeSampleFolder(const std::string& path, int patients, int seed, SampleFolder* sample) {
  sample->path = path;
  std::vector<std::string> args = {path, "--patients", std::to_string(patients), "--seed", std::to_string(seed)};
  if (PracticesOnPostgres()) {
    sample->fromDb = std::make_unique<ScratchDatabase>("ENCODING 'UTF8'");
    sample->intoDb = std::make_unique<ScratchDatabase>("ENCODING 'UTF8'");
    if (!sample->fromDb->Made() || !sample->intoDb->Made()) {
      ADD_FAILURE() << sample->fromDb->Error() << sample->intoDb->Error();
      return false;
    }
    args.insert(args.end(), {"--engine", "postgresql", "--conninfo-from", sample->fromDb->ConnInfo(),
                             "--conninfo-into", sample->intoDb->ConnInfo()});
  }
  std::string command = ShellQuoted(TESSEL_BINARY_DIR "/tools/tessel-sample");
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "tessel-sample failed: " << command;
    return false;
  }
  return true;
}

// Opens the practice that `settingsName` (clinora.ini, clinora2.ini) of the
// folder describes.
inline std::unique_ptr<GenDB> OpenSampleSide(const SampleFolder& sample, const std::string& settingsName,
                                             bool readOnly) {
  return OpenSide(sample.path, settingsName, readOnly);
}

}  // namespace tessel::test
