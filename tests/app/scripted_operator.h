#pragma once
// An operator for tests: it ticks the tasks it was given, answers questions
// from a list (No once the list is used up) and records everything shown.

#include <deque>
#include <string>
#include <vector>

#include "context/operator.h"

namespace tessel::test {

class ScriptedOperator final : public Operator {
 public:
  bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) override {
    ++dialogs;
    shownFrom = fromPractice;
    shownInto = intoPractice;
    if (confirm) flags = tasks;
    return confirm;
  }
  bool Ask(const std::string& question) override {
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Tell(const std::string& message) override { told.push_back(message); }
  void Fail(const std::string& message, const std::string& caption, const std::string& detail) override {
    failures.push_back(message);
    captions.push_back(caption);
    details.push_back(detail);
  }
  std::unique_ptr<Meter> OpenMeter() override { return std::make_unique<NullMeter>(); }
  void OfferReport(const std::string& path) override { reports.push_back(path); }

  // What to do.
  TaskFlags tasks;
  bool confirm = true;
  std::deque<bool> answers;

  // What happened.
  int dialogs = 0;
  std::string shownFrom;
  std::string shownInto;
  std::vector<std::string> reports;
  std::vector<std::string> questions;
  std::vector<std::string> told;
  std::vector<std::string> failures;
  std::vector<std::string> captions;
  std::vector<std::string> details;
};

}  // namespace tessel::test
