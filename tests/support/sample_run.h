#pragma once
// End-to-end helpers: the real programs run on sample working folders, and
// what their practices, run logs and chart-number files hold afterwards.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel::test {

// The programs the build made.
std::string TesselProgram();
std::string SampleProgram();

// Starts `argv` in `folder` with stdout and stderr in `log`; the practice
// database directory is the folder itself. `env` is set in the child (a name
// with an empty value is unset there).
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
                   const std::map<std::string, std::string>& env = {});
// The wait status of `pid`; the process is killed (and the test fails) when
// it runs beyond `limit`.
int WaitStatus(pid_t pid, std::chrono::milliseconds limit);
// Runs `argv` to its end; its exit code, -1 when it did not exit by itself.
int RunToEnd(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
             std::chrono::milliseconds limit = std::chrono::minutes(2));

// Opens the practice a settings file of `folder` names ("clinora.ini" INTO,
// "clinora2.ini" FROM); null (and a test failure) when it cannot.
std::unique_ptr<GenDB> OpenSide(const std::string& folder, const std::string& settingsName, bool readOnly);

// The first column of the first row of `sql` as a number, -1 without a row.
long Scalar(GenDB& db, const std::string& sql, const SqlParams& params = {});
// The first column of every row of `sql` as text.
std::vector<std::string> Column(GenDB& db, const std::string& sql, const SqlParams& params = {});
// Every row of every practice table, in table and id order.
std::vector<Record> Dump(GenDB& db);

std::vector<std::string> Lines(const std::string& text);
// The run log lines of `folder` (every log in its TesselLogs), without time stamps.
std::vector<std::string> LogLines(const std::string& folder);
// The text of the first chart-number file in `folder`, "" when there is none.
std::string ChartFileText(const std::string& folder);

}  // namespace tessel::test
