#pragma once
// The window face: the program as practice staff start it.

#include <QString>
#include <string>

namespace tessel {

// Runs the program with its window: the single-instance check, the start-up
// check (its message boxes), the main window and its one run. Returns 0 in
// every case, as the program always ends normally, but for a machine with no
// display: then it says so on stderr (and that --batch needs none) and
// returns 1.
int RunWindow(int argc, char** argv);

// RunWindow once the Qt application exists: the single instance answers on
// the socket `instanceName`, the practices are found through `dbDirectory`
// and `workDir`. A later copy is sent to this one only once the start-up
// checks have passed; while one of their messages is up, a later copy runs
// its own checks and shows its own message. Returns 0.
int RunWindowFace(const QString& instanceName, const std::string& dbDirectory, const std::string& workDir);

}  // namespace tessel
