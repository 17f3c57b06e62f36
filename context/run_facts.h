#pragma once
// What the tasks of one run leave for its report: how long each phase took,
// what the check after the merge found, why a task stopped, and tables that
// other parts of the program add (the possible matches, for one). The
// counters (ctx.Counters) and the settings are read from the context itself.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/run_counters.h"
#include "context/run_report.h"
#include "platform/records/kinds.h"
#include "context/verification_result.h"

namespace tessel {

// What one repair pass changed, per kind (with Report Info: would change),
// counted from the patients it committed; and why it stopped, when it did.
struct RepairChange {
  Kind kind;
  long added = 0;  // rows added
  long moved = 0;  // rows pointed at another owner
};
struct RepairSummary {
  std::string name{};  // "Run Fix"
  bool reportOnly = false;
  bool cancelled = false;
  std::string stopped{};
  std::vector<RepairChange> changes{};
};

struct RunFacts {
  std::string started{};  // "YYYY-MM-DD HH:MM:SS", when the tasks began
  std::string ended{};    // when the last of them ended, before its closing message
  bool merged = false;    // a merge ran
  long accountsMerged = 0;  // FROM accounts whose transaction committed
  std::vector<std::pair<std::string, double>> phases{};  // name, seconds, in the order they ran
  std::optional<Verification> verification{};
  std::string notVerified{};  // why the check could not run, when it did not
  std::string stopped{};      // what stopped a task, as it told the operator
  std::vector<ReportTable> tables{};
  std::vector<RepairSummary> repairs{};
  std::vector<std::string> warnings{};
  // The counters as the merge left them: the repair passes after it count
  // their own matches and rows on.
  std::optional<RunCounters> mergeCounters{};  // settings taken as they stand though out of range

  void Clear() { *this = RunFacts{}; }
};

// Adds the time from its making to its end as phase `name` of `facts`.
class PhaseTimer {
 public:
  PhaseTimer(RunFacts& facts, std::string name)
      : facts_(facts), name_(std::move(name)), start_(std::chrono::steady_clock::now()) {}
  ~PhaseTimer() {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
    facts_.phases.emplace_back(std::move(name_), took.count());
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  RunFacts& facts_;
  std::string name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tessel
