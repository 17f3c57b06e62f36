#pragma once
// The settings reader: fills the settings fields of the merge context from
// [TESSEL] of TESSEL.ini and from the two practice settings files, fixes the
// day's run-log file and reloads the code maps.

#include <string>
#include <string_view>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

// Reads every setting into `ctx` (ctx.WorkDir and ctx.IniPath must be set);
// `dbDirectory` is the practice database directory. A missing key gives its
// default and is no error; a line of the three files that gives no setting
// is skipped and named in the run log. Returns false when TESSEL.ini cannot
// be read or is no text file: every [TESSEL] key then has its default.
bool ReadSettings(MergeContext& ctx, const std::string& dbDirectory);

// The [TESSEL] settings in ctx that lie outside what the Merge Options dialog
// and the merge use (ChartMode other than 0, 1, 2; Threshold below 0;
// ApptBookedDate that is no date; AccId below 0). The run takes each as it stands; each comes as one sentence that
// says what the run does with it.
std::vector<std::string> SettingsOutOfRange(const MergeContext& ctx);

// A folder value from a settings file, ready to have a file name appended:
// every '\' becomes '/' (a value written on Windows separates its folders
// with backslashes, which are no separator here), and '/' is added unless the
// value is empty or already ends in one.
std::string TerminatedFolder(std::string_view folder);

// The day's run-log file under `workDir`: <workDir>/TesselLogs/Tessel-<date>.log.
std::string RunLogPath(const std::string& workDir, long date);

}  // namespace tessel
