#pragma once
// Runs the real tessel program in a working folder and collects what it
// printed and its exit code.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tessel::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs tessel with `args` in `workDir`; CLINORA_DBDIR is `dbDir`, or unset
// when empty (the working folder is then the practice database directory).
// With `permissionsHold`, file permissions hold for tessel also when the
// tests run as root: it starts without the rights to override them (the
// program itself stays where it is, reachable also in a private folder). `env`
// adds "NAME=value" settings (e.g. TESSEL_TEST_KILL); a run that was killed
// by a signal has the exit code 128 + the signal.
inline ProgramResult RunTessel(const std::string& workDir, const std::vector<std::string>& args,
                               const std::string& dbDir = "", bool permissionsHold = false,
                               const std::vector<std::string>& env = {}) {
  TempDir capture;
  std::string command = "cd " + ShellQuoted(workDir) + " && ";
  if (permissionsHold && ::geteuid() == 0) command += "setpriv --bounding-set -dac_override,-dac_read_search -- ";
  command += dbDir.empty() ? "env -u CLINORA_DBDIR " : "env CLINORA_DBDIR=" + ShellQuoted(dbDir) + " ";
  for (const std::string& setting : env) command += ShellQuoted(setting) + " ";
  command += ShellQuoted(TESSEL_BINARY_DIR "/app/exe/tessel");
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(capture.File("out")) + " 2>" + ShellQuoted(capture.File("err")) + " </dev/null";
  const int status = std::system(command.c_str());
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadTextFile(capture.File("out"));
  result.err = ReadTextFile(capture.File("err"));
  return result;
}

}  // namespace tessel::test
