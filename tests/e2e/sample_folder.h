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
    return RunTessel(path, args, path, "", env);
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
  const std::string path = sample.File(settingsName);
  SettingsFile settings;
  std::string error;
  PracticeDbConfig config;
  if (!settings.Load(path, &error) || !ReadPracticeDbConfig(settings, path, &config, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto db = OpenPracticeDb(config, readOnly, &error);
  if (!db) ADD_FAILURE() << error;
  return db;
}

// Every row of every table of `db` (the run journal's included), in id
// order, one line each, without the columns that say when a run happened or
// how often it was resumed, and without the clock time an "INS" policy note
// is written at: what two runs that should give the same INTO are compared
// by. Each text of `names` is replaced by its placeholder (a folder,
// a database name), so that practices in different places compare equal.
inline std::string DumpPractice(GenDB& db, const std::vector<std::pair<std::string, std::string>>& names = {}) {
  const std::vector<std::string> leftOut = {"TRUN_STARTED", "TRUN_ENDED", "TRUN_RESUMES", "TRUN_BACKUP",
                                            "PNOT_SHORT"};
  constexpr int kCursor = 998;
  std::string dump;
  for (const TableDesc& table : AllTables()) {
    std::string columns;
    for (const ColumnDesc& column : table.columns) {
      if (std::find(leftOut.begin(), leftOut.end(), column.name) != leftOut.end()) continue;
      columns += (columns.empty() ? "" : ", ") + std::string(column.name);
    }
    const int count = static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
    const std::string sql = "SELECT " + columns + " FROM " + db.dbTablePrefix() + table.name + " ORDER BY " +
                            table.IdColumn();
    if (!db.dbOpenQuery(sql, kCursor)) {
      ADD_FAILURE() << db.LastError();
      continue;
    }
    for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
      std::string line = table.name;
      for (int column = 1; column <= count; ++column) {
        std::string value;
        db.dbGetField(column, value, kCursor);
        line += "|" + value;
      }
      for (const auto& [text, placeholder] : names) {
        for (size_t at = line.find(text); !text.empty() && at != std::string::npos; at = line.find(text, at)) {
          line.replace(at, text.size(), placeholder);
          at += placeholder.size();
        }
      }
      dump += line + "\n";
    }
    db.dbCloseQuery(kCursor);
  }
  return dump;
}

// The first line where two dumps differ, for a failure message.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
  return "first difference:\n  " + line(a) + "\n  " + line(b);
}

}  // namespace tessel::test
