/*
 * Starts the built programs as child processes in a working folder, waits for them under a time
 * limit, and then reads back what they left there. StartProgram returns a pid that WaitStatus must
 * collect; RunToEnd joins the two and reduces the wait status to an exit code. Afterwards OpenSide
 * opens a practice database for Scalar, Column and Dump, while LogLines and ChartFileText read
 * plain files from the folder.
 */
#include "tests/support/sample_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/util/settings_file.h"
#include "schema/practice_db.h"
#include "tests/support/practice_rows.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

namespace {

namespace fs = std::filesystem;
// Shared by Scalar and Column, so neither may be called while the other's query is still open on
// the same connection.
constexpr int kCursor = 1;

}  // namespace

std::string TesselProgram() { return TESSEL_BINARY_DIR "/app/exe/tessel"; }
std::string SampleProgram() { return TESSEL_BINARY_DIR "/tools/tessel-sample"; }

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
                   const std::map<std::string, std::string>& env) {
  std::fflush(nullptr);  // or the child writes out what this process has not yet
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child leaves by _exit, which skips the exit handlers and stdio buffers it inherited from
  // the test process. 127 is also what a shell reports for a command it cannot find.
  if (chdir(folder.c_str()) != 0) _exit(127);
  setenv("CLINORA_DBDIR", folder.c_str(), 1);
  // Applied after CLINORA_DBDIR is set, so an entry of that name in `env` replaces or removes the
  // default.
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // The second open has to append, since "w" would empty the log again. A relative `log` ends up
  // in `folder`, because chdir came first.
  if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // execv needs the closing null pointer. It doesn't search PATH, so argv[0] must be a path to the
  // program.
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int WaitStatus(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 as long as the child is still running, so the loop polls it
  // every 2 ms.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      // The killed child still has to be collected, or it would stay behind as a zombie. The
      // status then reports a signal, which RunToEnd turns into -1.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the run did not end within " << limit.count() << " ms";
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
             std::chrono::milliseconds limit) {
  const int status = WaitStatus(StartProgram(argv, folder, log), limit);
  // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<GenDB> OpenSide(const std::string& folder, const std::string& settingsName, bool readOnly) {
  const std::string path = folder + "/" + settingsName;
  SettingsFile settings;
  std::string error;
  PracticeDbConfig config;
  if (!settings.Load(path, &error) || !ReadPracticeDbConfig(settings, path, &config, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  // The child programs run inside `folder` but this process does not, so a relative SQLite path
  // has to be joined to the folder here.
  if (config.engine == "sqlite" && !fs::path(config.path).is_absolute()) config.path = folder + "/" + config.path;
  auto db = OpenPracticeDb(config, readOnly, &error);
  if (!db) ADD_FAILURE() << error;
  return db;
}

long Scalar(GenDB& db, const std::string& sql, const SqlParams& params) {
  // Stays -1 when the query fails as well as when it has no row, and no test failure is recorded
  // for either.
  long value = -1;
  if (db.dbOpenQuery(sql, kCursor, params) && db.dbFetch(Fetch::First, kCursor) == 0) {
    value = static_cast<long>(db.dbGetLong(1, kCursor));
  }
  db.dbCloseQuery(kCursor);
  return value;
}

std::vector<std::string> Column(GenDB& db, const std::string& sql, const SqlParams& params) {
  std::vector<std::string> values;
  if (!db.dbOpenQuery(sql, kCursor, params)) return values;
  for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
    std::string value;
    db.dbGetField(1, value, kCursor);
    values.push_back(value);
  }
  db.dbCloseQuery(kCursor);
  return values;
}

std::vector<Record> Dump(GenDB& db) {
  std::vector<Record> rows;
  for (const TableDesc& table : AllTables()) {
    // Program tables are skipped here, whereas DumpPractice covers them too.
    if (IsProgramTable(table.kind)) continue;
    for (Record& row : Rows(db, table.kind)) rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline adds no empty line for a final newline: "a\nb\n" gives two lines, while "a\n\nb" gives
  // three.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LogLines(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  // With an error code passed, a missing folder gives an empty result instead of an exception. The
  // directory order is unspecified, so the order of the lines is fixed only within one log.
  for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs", ec)) {
    if (entry.path().extension() != ".log") continue;
    for (const std::string& line : Lines(ReadTextFile(entry.path().string()))) {
      // Cuts behind the first "] ", so "[08:15] done" becomes "done". A line without that mark is
      // kept whole.
      const size_t stamp = line.find("] ");
      lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
  }
  return lines;
}

std::string ChartFileText(const std::string& folder) {
  std::error_code ec;
  // Takes the first match in directory order, which is not sorted; the result is predictable only
  // with a single such file.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("chartno-")) return ReadTextFile(entry.path().string());
  }
  return "";
}

}  // namespace tessel::test
