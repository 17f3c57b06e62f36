#pragma once
// An operator for tests: answers every question with `answer`, collects what
// it was told, and opens meters that report into `meter` and say Cancelled
// once `cancelAfter` increments have been made (never when it is negative).

#include <memory>
#include <string>
#include <vector>

#include "context/operator.h"

namespace tessel::test {

// What the meters of a run were told, kept after they are gone.
struct MeterRecord {
  std::string title;  // the last one; titles and totals hold each in turn
  long total = -1;
  std::vector<std::string> titles;
  std::vector<long> totals;
  long counter = 0;
  long increments = 0;
  bool closed = false;
  int opened = 0;
};

class RecordingOperator final : public Operator {
 public:
  bool ChooseTasks(TaskFlags&, const std::string&, const std::string&) override { return false; }
  bool Ask(const std::string& question) override;
  void Tell(const std::string& message) override { told.push_back(message); }
  void Fail(const std::string& message, const std::string&, const std::string&) override { failed.push_back(message); }
  std::unique_ptr<Meter> OpenMeter() override;
  void OfferReport(const std::string& path) override { reports.push_back(path); }

  bool answer = true;
  long cancelAfter = -1;
  std::vector<std::string> asked;
  std::vector<std::string> told;
  std::vector<std::string> failed;
  std::vector<std::string> reports;
  MeterRecord meter;
};

}  // namespace tessel::test
