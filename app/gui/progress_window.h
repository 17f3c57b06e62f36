#pragma once
// The window face's progress meter: a small window with the loop's title, a
// bar and a Cancel button. It lets the operator's input through on every
// step, so Cancel works while the loop runs; closing it or pressing Esc
// counts as Cancel.

#include <QDialog>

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

  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Bar() const { return bar_; }

 public Q_SLOTS:
  void reject() override;

 private:
  void Update();

  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  long total_ = 0;
  long counter_ = 0;
  bool cancelled_ = false;
};

}  // namespace tessel
