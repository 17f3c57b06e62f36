#pragma once
// Completing the chart-number file of a run that was killed or stopped
// between an account's commit and the writing of its lines: the run journal
// in INTO holds the lines of every committed account, the file may lack the
// last ones.

#include <string>
#include <vector>

#include "context/pending_commit.h"

namespace tessel {

// Makes the chart-number file at `path` list every line of `lines` (one
// run's lines from the journal, in commit order). A line the file does not
// hold as often as `lines` do is appended, in order; a last line that a
// killed run left half-written (the file does not end with a line break) is
// cut off first, since its whole line is among those appended. The file is
// created when missing; lines of other runs in it stay as they are.
// *added counts the lines appended. False with *error when the file cannot
// be read or written.
[[nodiscard]] bool CompleteChartNumberFile(const std::string& path, const std::vector<ChartLine>& lines, long* added,
                                           std::string* error);

}  // namespace tessel
