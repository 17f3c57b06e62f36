#pragma once
// The Merge Options dialog (dialog 1001): the two practices being merged and
// the task boxes, each bound to its TaskFlags slot, and "Preview only"
// (TaskFlags::preview). The boxes are loaded from their slots when the dialog
// opens and written back ('Y' or 'N') only on OK; Cancel, Esc and the close
// box leave the slots alone.

#include <QDialog>
#include <QFont>
#include <QRect>
#include <array>

#include "context/task_flags.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessel {

// The size of a dialog unit for a font: a quarter of its average character
// width and an eighth of its height, in pixels, as Windows measures them.
struct DialogBaseUnits {
  int x = 0;  // average character width
  int y = 0;  // character height
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
// A rectangle in dialog units as pixels.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

class MergeDialog final : public QDialog {
  Q_OBJECT

 public:
  // `flags` must outlive the dialog; the practice texts go into the FROM
  // (105) and INTO (106) fields.
  MergeDialog(QWidget* parent, TaskFlags& flags, const QString& fromPractice, const QString& intoPractice);

  QCheckBox* TaskBox(Task task) const { return boxes_[static_cast<size_t>(task)]; }
  // "Preview only": the chosen tasks run against a scratch copy of INTO.
  QCheckBox* PreviewBox() const { return preview_; }
  QLineEdit* FromPracticeField() const { return fromField_; }
  QLineEdit* IntoPracticeField() const { return intoField_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  const DialogBaseUnits& BaseUnits() const { return units_; }

 public Q_SLOTS:
  void accept() override;

 private:
  TaskFlags& flags_;
  DialogBaseUnits units_;
  std::array<QCheckBox*, kTaskCount> boxes_{};
  QCheckBox* preview_ = nullptr;
  QLineEdit* fromField_ = nullptr;
  QLineEdit* intoField_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tessel
