#pragma once
// What waits for the INTO transaction that holds the accounts being merged:
// the chart-number lines of their patients, and the steps that may only
// follow a commit (removing a moved document from FROM once INTO holds its
// record) or that undo work outside the database when the transaction is
// rolled back (removing a document copied into INTO's folder). Nothing here
// outlives the transaction: the driver runs one list or the other and clears
// both.

#include <functional>
#include <string>
#include <vector>

namespace tessel {

// One line of the chart-number file: the FROM chart number and the INTO one.
struct ChartLine {
  std::string fromChart;
  std::string intoChart;
};

struct PendingCommit {
  std::vector<ChartLine> chartLines;
  std::vector<std::function<void()>> afterCommit;    // run in order after the commit
  std::vector<std::function<void()>> afterRollback;  // run in reverse order after a rollback

  void Clear() {
    chartLines.clear();
    afterCommit.clear();
    afterRollback.clear();
  }
  // Runs what waits for a rollback, newest first, and clears everything.
  void RolledBack() {
    for (auto step = afterRollback.rbegin(); step != afterRollback.rend(); ++step) (*step)();
    Clear();
  }
};

}  // namespace tessel
