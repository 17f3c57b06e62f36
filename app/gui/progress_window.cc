/*
 * Shows the progress of a loop that runs on the same thread as the window, by handling pending Qt
 * events from inside the meter calls. SetTitle brings the window up, and the counter and total
 * meet in Update, which redraws the bar. Cancelling merely sets a flag, so the loop has to poll
 * Cancelled() and stop by itself.
 */
#include "app/gui/progress_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace tessel {

namespace {

// The bar takes int, so a larger long is held at INT_MAX and a negative one at 0.
int ToBarValue(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < 0) return 0;
  return static_cast<int>(value);
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  setMinimumWidth(360);
  // A range of 0 to 0 makes the bar a busy indicator until a total is known.
  bar_->setRange(0, 0);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
}

void ProgressWindow::SetTitle(std::string_view title) {
  const QString text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  setWindowTitle(text);
  label_->setText(text);
  if (!isVisible()) show();
  QCoreApplication::processEvents();
}

void ProgressWindow::SetTotal(long total) {
  total_ = total;
  Update();
}

void ProgressWindow::SetCounter(long counter) {
  counter_ = counter;
  Update();
}

// SetTotal and SetCounter do not process events; this call does, so clicks on Cancel arrive here.
void ProgressWindow::Increment() {
  ++counter_;
  Update();
  QCoreApplication::processEvents();
}

void ProgressWindow::Close() { hide(); }

// The base reject() is not called, so the window stays up until Close(). The flag is not reset
// afterwards.
void ProgressWindow::reject() { cancelled_ = true; }

void ProgressWindow::Update() {
  if (total_ <= 0) {
    bar_->setRange(0, 0);
    return;
  }
  bar_->setRange(0, ToBarValue(total_));
  // QProgressBar ignores a value outside its range, so the counter is capped: 12 of 10 shows as
  // 10.
  bar_->setValue(ToBarValue(counter_ < total_ ? counter_ : total_));
}

}  // namespace tessel
