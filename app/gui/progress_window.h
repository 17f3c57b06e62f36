#pragma once
// The window face's progress meter: a small window with the loop's title, a
// bar, below it the items done of all with an estimate of the time left, and
// a Cancel button. It lets the operator's input through on every step, so
// Cancel works while the loop runs; Cancel, closing it and Esc each ask
// first whether to stop after the current account (No is the default).

#include <QDialog>
#include <QElapsedTimer>
#include <string>

#include "platform/util/meter.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessel {

class ProgressWindow final : public QDialog, public Meter {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* owner);

  void SetTitle(std::string_view title) override;
  void SetTotal(long total) override;
  void SetCounter(long counter) override;
  void Increment() override;
  [[nodiscard]] bool Cancelled() const override { return cancelled_; }
  void Close() override;
  void SetItems(std::string_view items) override;

  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Progress() const { return progress_; }

  // The question Cancel, Esc and the close box ask.
  static constexpr const char* kStopQuestion = "Stop the merge after the current account?";

 public Q_SLOTS:
  void reject() override;

 private:
  void Update();

  QLabel* label_;
  QProgressBar* bar_;
  QLabel* progress_;
  QPushButton* cancel_;
  std::string items_;
  QElapsedTimer started_;
  bool asking_ = false;
  long total_ = 0;
  long counter_ = 0;
  bool cancelled_ = false;
};

}  // namespace tessel
