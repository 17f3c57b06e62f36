#pragma once
// The window face: the program as practice staff start it.

namespace tessel {

// Runs the program with its window: the single-instance check, the start-up
// check (its message boxes), the main window and its one run. Returns 0 in
// every case, as the program always ends normally.
int RunWindow(int argc, char** argv);

}  // namespace tessel
