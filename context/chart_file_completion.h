#pragma once
// Completing the chart-number file of a run that was killed or stopped
// between an account's commit and the writing of its lines, or that lost
// with the power commits whose lines the file had already: the run journal
// in INTO holds the lines of every committed account, and the file may hold
// fewer, or more.

#include <string>
#include <vector>

#include "context/pending_commit.h"

namespace tessel {

// Makes the chart-number file at `path` list exactly `lines` (the journal's
// lines of every run that wrote this file, in run and commit order), after
// the lines it holds before the first of them (those of runs the journal does
// not know, which stay as they are). From the first line of `lines` on,
// whatever the file holds is replaced: lines it lacks are written, lines it
// holds twice and lines of commits INTO no longer holds go, and a last line
// left half written goes. The file is replaced in one step (a reader sees it
// before or after), and left as it is when nothing changes; it is created
// when missing. *added counts the lines of `lines` the file lacked, *removed
// the lines it held that went. False with *error when the file cannot be
// read or written.
[[nodiscard]] bool CompleteChartNumberFile(const std::string& path, const std::vector<ChartLine>& lines, long* added,
                                           long* removed, std::string* error);

}  // namespace tessel
