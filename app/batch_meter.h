#pragma once
// The batch face's progress meter, on stderr: a bar redrawn in place when
// stderr is a terminal, otherwise plain lines (the title, every tenth of the
// way, and the end), so that a log file stays readable. It is cancelled by
// Ctrl-C: a SIGINT that the batch run holds back and leaves pending. Told
// what it counts (SetItems), it says how many of all are done and about how
// long the rest will take.

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/util/meter.h"

namespace tessel {

class BatchMeter final : public Meter {
 public:
  BatchMeter(std::FILE* err, bool terminal) : err_(err), terminal_(terminal) {}
  ~BatchMeter() override { Close(); }

  void SetTitle(std::string_view title) override;
  void SetTotal(long total) override;
  void SetCounter(long counter) override;
  void Increment() override;
  [[nodiscard]] bool Cancelled() const override;
  void Close() override;
  void SetItems(std::string_view items) override { items_ = items; }

 private:
  void Show();
  // The share done in tenths (terminal: percent), -1 when the total is unknown.
  int Step(int parts) const;
  // "(2/20)", or with items "(2 of 20 accounts done, about 5 s left)".
  std::string Counts() const;

  std::FILE* err_;
  bool terminal_;
  std::string title_;
  long total_ = 0;
  long counter_ = 0;
  bool shown_ = false;
  int lastStep_ = -1;
  std::string items_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace tessel
