#pragma once
// The batch face of the operator seam: the tasks come from the command line,
// every question is answered Yes (--yes) or No, what the window would show in
// a message box is printed on `out` as one line (a message that Tell gives
// as several lines keeps them), and progress goes to `err`.

#include <cstdio>
#include <memory>
#include <string>

#include "context/operator.h"

namespace tessel {

class BatchOperator final : public Operator {
 public:
  // `errIsTerminal`: draw the progress as a bar rather than plain lines.
  BatchOperator(const TaskFlags& chosen, bool yes, std::FILE* out, std::FILE* err, bool errIsTerminal);

  // Ticks the boxes of the command line; always confirmed.
  bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) override;
  bool Ask(const std::string& question) override;
  void Tell(const std::string& message) override;
  using Operator::Fail;
  // The message on one line and the detail, if any, on the next.
  void Fail(const std::string& message, const std::string& caption, const std::string& detail) override;
  std::unique_ptr<Meter> OpenMeter() override;
  // "Run report: <path>" on `err`, beside the progress: `out` keeps the
  // window's message boxes alone.
  void OfferReport(const std::string& path) override;

 private:
  void PrintLine(const std::string& text);

  TaskFlags chosen_;
  bool yes_;
  std::FILE* out_;
  std::FILE* err_;
  bool errIsTerminal_;
};

// `text` as one line: every line break becomes a blank.
std::string OneLine(const std::string& text);

}  // namespace tessel
