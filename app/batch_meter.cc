/*
 * Shows the progress of one loop after another on a stream, as one redrawn line on a terminal or
 * as a few plain lines elsewhere. SetTitle begins a loop and turns the display on; SetTotal,
 * SetCounter and Increment store their value and leave it to Show whether there is anything new to
 * print. Close ends the display, and until the next SetTitle values are kept but not drawn.
 */
#include "app/batch_meter.h"

#include <signal.h>

#include <string>

namespace tessel {

namespace {
constexpr int kBarWidth = 30;
// When the total is not known: a plain line every this many items, a redraw
// of the terminal line every this many.
constexpr long kPlainUnknownEvery = 1000;
constexpr long kTerminalUnknownEvery = 100;
}  // namespace

void BatchMeter::SetTitle(std::string_view title) {
  // The line of the loop before has no line break yet; without one the new title would be drawn
  // over it.
  if (shown_ && terminal_) std::fputc('\n', err_);
  title_ = title;
  shown_ = true;
  lastStep_ = -1;
  started_ = std::chrono::steady_clock::now();
  // SetItems therefore has to be called after SetTitle.
  items_.clear();  // a new loop says what it counts
  if (!terminal_) std::fprintf(err_, "%s\n", title_.c_str());
  Show();
}

void BatchMeter::SetTotal(long total) {
  total_ = total;
  Show();
}

void BatchMeter::SetCounter(long counter) {
  counter_ = counter;
  Show();
}

void BatchMeter::Increment() {
  ++counter_;
  Show();
}

int BatchMeter::Step(int parts) const {
  if (total_ <= 0) return -1;
  // A counter beyond the total stays at the full share. The division rounds down, so 19 of 20 is
  // step 9 of 10, and the last step is reached only when all is done.
  const long done = counter_ < total_ ? counter_ : total_;
  return static_cast<int>(done * parts / total_);
}

void BatchMeter::Show() {
  if (!shown_) return;
  if (terminal_) {
    const int percent = Step(100);
    // Redrawn only when the percentage changes, which keeps a long loop from writing at every
    // item.
    if (percent >= 0 && percent == lastStep_) return;
    if (percent < 0 && counter_ % kTerminalUnknownEvery != 0) return;
    lastStep_ = percent;
    if (percent < 0) {
      std::fprintf(err_, "\r%s %ld", title_.c_str(), counter_);
    } else {
      const int filled = percent * kBarWidth / 100;
      // The carriage return goes back to the start of the line, and the escape sequence clears
      // what a longer line left behind. At 45 percent the bar has 45 * 30 / 100 = 13 marks and 17
      // blanks.
      std::fprintf(err_, "\r%s [%s%s] %3d%% %s\033[K", title_.c_str(), std::string(filled, '#').c_str(),
                   std::string(kBarWidth - filled, ' ').c_str(), percent, Counts().c_str());
    }
  } else {
    const int tenth = Step(10);
    // Step 0 is not printed, as the title line already stands for it.
    const bool print = tenth < 0 ? counter_ > 0 && counter_ % kPlainUnknownEvery == 0
                                 : tenth > 0 && tenth != lastStep_;
    lastStep_ = tenth;
    if (!print) return;
    if (tenth < 0) {
      std::fprintf(err_, "%s %ld\n", title_.c_str(), counter_);
    } else {
      std::fprintf(err_, "%s %d%% %s\n", title_.c_str(), tenth * 10, Counts().c_str());
    }
  }
  std::fflush(err_);
}

std::string BatchMeter::Counts() const {
  if (items_.empty()) return "(" + std::to_string(counter_) + "/" + std::to_string(total_) + ")";
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started_;
  return "(" + ProgressLine(counter_, total_, items_, took.count()) + ")";
}

// Only looks at the pending signal and does not take it, so later calls give true too while it
// stays pending.
bool BatchMeter::Cancelled() const {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

void BatchMeter::Close() {
  if (!shown_) return;
  if (terminal_) {
    // On a terminal the bar stays and gets its line break. Plain output needs a last line only if
    // the full step was not reached.
    std::fputc('\n', err_);
  } else if (Step(10) != 10) {
    std::fprintf(err_, "%s done (%ld)\n", title_.c_str(), counter_);
  }
  std::fflush(err_);
  shown_ = false;
}

}  // namespace tessel
