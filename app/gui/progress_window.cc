/*
 * Shows how far a running loop has come and takes the operator's wish to stop it. The setters and
 * Increment store the loop's figures, and Update redraws the bar and the text from them. Clicks
 * and painting get through when SetTitle or Increment processes events, and a Yes to the stop
 * question stays in cancelled_ for Cancelled to report.
 */
#include "app/gui/progress_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

namespace tessel {

namespace {

// QProgressBar counts in int, so a long of 3000000000 becomes INT_MAX and -1 becomes 0.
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
      progress_(new QLabel(this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(progress_);
  progress_->hide();
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  setMinimumWidth(360);
  bar_->setRange(0, 0);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
}

// Restarts the clock for the time estimate, but counter_ and total_ keep the former loop's values
// until their setters are called.
void ProgressWindow::SetTitle(std::string_view title) {
  const QString text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  setWindowTitle(text);
  label_->setText(text);
  started_.start();
  SetItems("");  // a new loop says what it counts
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

void ProgressWindow::Increment() {
  ++counter_;
  Update();
  QCoreApplication::processEvents();
}

void ProgressWindow::Close() { hide(); }

void ProgressWindow::SetItems(std::string_view items) {
  items_ = items;
  progress_->setVisible(!items_.empty());
  Update();
}

void ProgressWindow::reject() {
  // A stop is asked for once; the loop ends at its next step.
  if (cancelled_ || asking_) return;
  // box.exec() runs an event loop of its own; the flag keeps a further request from opening a
  // second box meanwhile. QDialog::reject is not called, so the window stays up until Close.
  asking_ = true;
  QMessageBox box(QMessageBox::Question, windowTitle(), QString::fromUtf8(kStopQuestion),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setInformativeText(
      tr("Yes: the merge stops once the account it is on is done. INTO keeps every account merged so far, and the "
         "merge can be resumed later.\nNo: the merge goes on."));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  cancelled_ = box.exec() == QMessageBox::Yes;
  asking_ = false;
}

void ProgressWindow::Update() {
  if (!items_.empty()) {
    const double seconds = started_.isValid() ? static_cast<double>(started_.elapsed()) / 1000.0 : 0.0;
    progress_->setText(QString::fromStdString(ProgressLine(counter_, total_, items_, seconds)));
  }
  if (total_ <= 0) {
    bar_->setRange(0, 0);
    return;
  }
  // The range goes first because setValue ignores a value outside it. The counter is capped for
  // the same reason: 12 of 10 shows a full bar.
  bar_->setRange(0, ToBarValue(total_));
  bar_->setValue(ToBarValue(counter_ < total_ ? counter_ : total_));
}

}  // namespace tessel
