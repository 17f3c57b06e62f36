#include "app/gui/gui_operator.h"

#include <QMessageBox>

#include "app/dialogs/merge_dialog.h"
#include "app/gui/progress_window.h"

namespace tessel {

namespace {

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons, owner);
  return box.exec();
}

}  // namespace

bool GuiOperator::ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) {
  MergeDialog dialog(owner_, flags, QString::fromStdString(fromPractice), QString::fromStdString(intoPractice));
  return dialog.exec() == QDialog::Accepted;
}

bool GuiOperator::Ask(const std::string& question) {
  return ShowBox(owner_, QMessageBox::Question, "", question, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void GuiOperator::Tell(const std::string& message) {
  ShowBox(owner_, QMessageBox::NoIcon, "", message, QMessageBox::Ok);
}

void GuiOperator::Fail(const std::string& message, const std::string& caption) {
  ShowBox(owner_, caption.empty() ? QMessageBox::Critical : QMessageBox::Warning, caption, message, QMessageBox::Ok);
}

std::unique_ptr<Meter> GuiOperator::OpenMeter() { return std::make_unique<ProgressWindow>(owner_); }

}  // namespace tessel
