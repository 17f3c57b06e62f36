/*
 * Builds a fixed-size dialog from a table of controls and copies its check boxes back into the
 * caller's TaskFlags. The constructor sets the font first, measures the dialog units from it, and
 * then places each control by those units, so that order decides the layout. Box states are read
 * from the flags during construction. After that the widgets hold the operator's choices until
 * accept() stores them and ends the dialog.
 */
#include "app/dialogs/merge_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "resources/merge_dialog_resource.h"

namespace tessel {

namespace {

// The length is passed because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// MulDiv: value * numerator / denominator, rounded.
int ScaleRounded(int value, int numerator, int denominator) {
  // Adding half the denominator rounds the integer division to the nearest value, halves upwards,
  // for values that are not negative: 5 * 6 / 4 is (30 + 2) / 4 = 8, where plain division gives 7.
  return (value * numerator + denominator / 2) / denominator;
}

QFont DialogFont() {
  // The dialog's own font; where it is not installed the closest sans-serif
  // font stands in, and the dialog units follow whichever is used.
  QFont font(ToQString(kMergeDialogFont), kMergeDialogFontPoints);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The string holds 52 letters, so dividing by 26 gives twice the average width, and (n + 1) / 2
  // halves it with rounding. An advance of 362 pixels gives 13, then 7.
  return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
  // Horizontal values count quarters of units.x and vertical ones eighths of units.y. With units
  // of 7 by 15, x = 10 becomes 18 and y = 10 becomes 19. Position and size are rounded separately,
  // so a right or bottom edge can differ by a pixel from rounding the sum.
  return QRect(ScaleRounded(x, units.x, 4), ScaleRounded(y, units.y, 8), ScaleRounded(width, units.x, 4),
               ScaleRounded(height, units.y, 8));
}

MergeDialog::MergeDialog(QWidget* parent, TaskFlags& flags, const QString& fromPractice, const QString& intoPractice)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      flags_(flags) {
  setWindowTitle(ToQString(kMergeDialogCaption));
  setFont(DialogFont());
  // Must follow setFont: the units have to come from the font the controls inherit, or their texts
  // would not fit the rectangles computed below.
  units_ = BaseUnitsOf(font());
  setFixedSize(DialogUnitsToPixels(units_, 0, 0, kMergeDialogWidth, kMergeDialogHeight).size());

  // Created in the table's order: that is also the tab order, and the group
  // box lies under the check boxes drawn after it.
  for (const DialogControl& control : kMergeDialogControls) {
    QWidget* widget = nullptr;
    const QString text = ToQString(control.text);
    switch (control.kind) {
      case DialogControlKind::Static: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case DialogControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        // An edit with any other id is taken as the INTO field. Moving the cursor to 0 shows the
        // beginning of a text too long for the field.
        edit->setText(control.id == kFromPracticeControl ? fromPractice : intoPractice);
        edit->setCursorPosition(0);
        (control.id == kFromPracticeControl ? fromField_ : intoField_) = edit;
        widget = edit;
        break;
      }
      case DialogControlKind::GroupBox:
        widget = new QGroupBox(text, this);
        break;
      case DialogControlKind::CheckBox: {
        auto* box = new QCheckBox(text, this);
        // Tested before the slot is used as a Task: preview has its own flag and pointer, while
        // other slots index boxes_ directly and must lie below kTaskCount.
        if (control.taskSlot == kPreviewSlot) {
          box->setChecked(flags_.preview);
          preview_ = box;
        } else {
          const Task task = static_cast<Task>(control.taskSlot);
          box->setChecked(flags_.Chosen(task));
          boxes_[static_cast<size_t>(control.taskSlot)] = box;
        }
        widget = box;
        break;
      }
      case DialogControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        if (control.id == kOkControl) {
          ok_ = button;
          button->setDefault(true);
          connect(button, &QPushButton::clicked, this, &MergeDialog::accept);
        } else {
          cancel_ = button;
          // A QDialog's push buttons are auto-default and would take over the Enter key while
          // focused. Turning that off keeps Enter on OK.
          button->setAutoDefault(false);
          connect(button, &QPushButton::clicked, this, &MergeDialog::reject);
        }
        widget = button;
        break;
      }
    }
    if (control.id >= 0) {
      widget->setObjectName(QStringLiteral("control%1").arg(control.id));
      widget->setProperty("controlId", control.id);
    }
    widget->setGeometry(DialogUnitsToPixels(units_, control.x, control.y, control.width, control.height));
  }
}

// Needs a check box in the table for each task and for preview, since the pointers are used
// without a null test. The flags are written before QDialog::accept() so that they are complete
// when exec() returns to the caller.
void MergeDialog::accept() {
  for (int i = 0; i < kTaskCount; ++i) {
    flags_.Set(static_cast<Task>(i), boxes_[static_cast<size_t>(i)]->isChecked());
  }
  flags_.preview = preview_->isChecked();
  QDialog::accept();
}

}  // namespace tessel
