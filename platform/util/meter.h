// The progress meter the long loops report to. The window face shows a real
// progress window with a Cancel button; the batch face prints; NullMeter
// shows nothing.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

class Meter {
 public:
  virtual ~Meter() = default;

  // Shows the meter (if it is not yet shown) with this title.
  virtual void SetTitle(std::string_view title) = 0;
  // The number of items the loop expects; 0 or less when not known.
  virtual void SetTotal(long total) = 0;
  // Moves the bar to this many items done.
  virtual void SetCounter(long counter) = 0;
  // One more item done. A window face lets the operator's input through here.
  virtual void Increment() = 0;
  // True once the operator has asked to stop; loops read it after Increment.
  [[nodiscard]] virtual bool Cancelled() const = 0;
  // Hides the meter; it may be shown again with SetTitle.
  virtual void Close() = 0;
  // What the loop counts ("accounts"), after its SetTitle: a meter that is
  // told shows the items done of all and an estimate of the time left
  // (ProgressLine).
  virtual void SetItems(std::string_view items) { (void)items; }
};

// "412 of 821 accounts done, about 3 min left" for a loop over `total`
// `items` that has done `done` of them in `seconds`; without a total
// "412 accounts done". The estimate follows the pace so far, and is left out
// until there is a pace to go by (a second and one item) and once all are done.
std::string ProgressLine(long done, long total, std::string_view items, double seconds);

// A meter that shows nothing and is never cancelled. It keeps what it was
// told, so a test can check a loop's counting.
class NullMeter final : public Meter {
 public:
  void SetTitle(std::string_view title) override { title_ = title; }
  void SetTotal(long total) override { total_ = total; }
  void SetCounter(long counter) override { counter_ = counter; }
  void Increment() override { ++counter_; }
  [[nodiscard]] bool Cancelled() const override { return false; }
  void Close() override { closed_ = true; }

  const std::string& title() const { return title_; }
  long total() const { return total_; }
  long counter() const { return counter_; }
  bool closed() const { return closed_; }

 private:
  std::string title_;
  long total_ = 0;
  long counter_ = 0;
  bool closed_ = false;
};

}  // namespace tessel
