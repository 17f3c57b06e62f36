#pragma once
// tessel --batch --undo [--yes]: takes back the last merge of this FROM
// practice into INTO, from INTO's run journal (UndoRun), on either engine.
// It asks first ("Take back ...?", answered Yes only with --yes).

#include <cstdio>
#include <string>

namespace tessel {

struct UndoSetup {
  std::string dbDirectory;  // the practice database directory
  std::string workDir;      // the working directory
  bool yes = false;         // the question answered Yes
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Exit codes as a batch run's: 0 taken back (or the question declined), 1
// refused (a start-up check, another run, nothing to take back, or a row
// the merge wrote was changed since or is pointed at: the message names
// it), 3 the undo stopped on a failure (running it again finishes it).
int UndoLastMerge(const UndoSetup& setup);

}  // namespace tessel
