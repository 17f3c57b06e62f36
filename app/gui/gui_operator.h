#pragma once
// The window face of the operator seam: the Merge Options dialog, message
// boxes and the progress window. The questions before a run, and the boxes
// shown before the main window exists, have no owner; the dialog, the later
// messages and the meters are owned by the main window. A box whose caption
// is empty shows no caption.

#include <QString>
#include <QWidget>
#include <functional>

#include "context/operator.h"

namespace tessel {

class GuiOperator : public Operator {
 public:
  // The window that owns the dialog, the later message boxes and the meters.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  QWidget* owner() const { return owner_; }

  bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) override;
  // Yes/No with the question icon, an empty caption and no owner; No is the
  // default button.
  bool Ask(const std::string& question) override;
  // OK only, no icon, empty caption.
  void Tell(const std::string& message) override;
  // OK only: the error icon with an empty caption, the exclamation icon when
  // a caption is given (the start-up failure of a database manager); the
  // detail as the box's informative text.
  using Operator::Fail;
  void Fail(const std::string& message, const std::string& caption, const std::string& detail) override;
  std::unique_ptr<Meter> OpenMeter() override;
  // Yes/No with the question icon, owned by the main window: Yes opens the
  // report with the desktop's program for web pages (SetOpener changes how).
  // A report that cannot be opened is told with its path.
  void OfferReport(const std::string& path) override;
  void SetOpener(std::function<bool(const QString& path)> opener) { opener_ = std::move(opener); }

 private:
  QWidget* owner_ = nullptr;
  std::function<bool(const QString& path)> opener_;
};

}  // namespace tessel
