#include "app/gui/gui_operator.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/dialogs/merge_dialog.h"
#include "app/gui/progress_window.h"

namespace tessel {

namespace {

// Qt gives a window with an empty title the program's name ("tessel") when
// it shows it; a blank is shown as no caption at all.
QString BoxTitle(const std::string& caption) {
  return caption.empty() ? QStringLiteral(" ") : QString::fromStdString(caption);
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons, const std::string& detail = "",
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  QMessageBox box(icon, BoxTitle(caption), QString::fromStdString(text), buttons, owner);
  if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

bool GuiOperator::ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) {
  MergeDialog dialog(owner_, flags, QString::fromStdString(fromPractice), QString::fromStdString(intoPractice));
  const bool accepted = dialog.exec() == QDialog::Accepted;
  flags.reviewWithMatching = accepted;
  return accepted;
}

bool GuiOperator::Ask(const std::string& question) {
  // The questions before a run stand on their own, owned by no window. Their
  // Yes lets the run write (a second merge, booked appointments against other
  // units), so Return alone answers No.
  return ShowBox(nullptr, QMessageBox::Question, "", question, QMessageBox::Yes | QMessageBox::No, "",
                 QMessageBox::No) == QMessageBox::Yes;
}

void GuiOperator::Tell(const std::string& message) {
  ShowBox(owner_, QMessageBox::NoIcon, "", message, QMessageBox::Ok);
}

void GuiOperator::Fail(const std::string& message, const std::string& caption, const std::string& detail) {
  ShowBox(owner_, caption.empty() ? QMessageBox::Critical : QMessageBox::Warning, caption, message, QMessageBox::Ok,
          detail);
}

void GuiOperator::OfferReport(const std::string& path) {
  const std::string question = "The run report is ready:\n" + path + "\n\nOpen it now?";
  if (ShowBox(owner_, QMessageBox::Question, "", question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  const QString file = QString::fromStdString(path);
  // An opener that has been set replaces the desktop service. fromLocalFile escapes characters
  // such as # that would otherwise split the path as a URL. A true result from openUrl means the
  // request was passed on, not that the report is on screen.
  const bool opened = opener_ ? opener_(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  if (!opened) Tell("The run report could not be opened here; it is " + path);
}

// The caller owns the meter although owner_ is its Qt parent, so it must be released before that
// window is destroyed, or both would delete it.
std::unique_ptr<Meter> GuiOperator::OpenMeter() { return std::make_unique<ProgressWindow>(owner_); }

}  // namespace tessel
