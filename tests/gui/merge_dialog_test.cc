// The real Merge Options dialog on the offscreen platform: its layout in
// dialog units, and ticking, OK, Cancel, Esc and the close box.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/merge_dialog.h"
#include "resources/merge_dialog_resource.h"
#include "tests/gui/qt_test_support.h"

namespace tessel {
namespace {

using test::TestApp;
using test::WhenShown;

// Checks MergeDialog against its resource table and checks what each way of leaving it does to the
// caller's TaskFlags. Layout and starting ticks are read from a dialog that is never shown; the
// other tests queue clicks with WhenShown and then block in exec(). The dialog takes its ticks
// from the flags when built and writes back on OK alone. Slots() makes that visible by giving the
// first character of each slot in order, with '.' for an empty one, so "N" (written as unticked)
// differs from "." (never written).
std::string Slots(const TaskFlags& flags) {
  std::string text;
  for (const auto& slot : flags.slots) text += slot[0] == '\0' ? '.' : slot[0];
  return text;
}

TEST(DialogUnits, ScaleByAQuarterCharacterAndAnEighthLine) {
  const DialogBaseUnits units{6, 13};
  // Results round to the nearest pixel: 12*6/4 = 18, 78*13/8 = 126.75 gives 127, 79*6/4 = 118.5
  // gives 119, and 10*13/8 = 16.25 gives 16.
  EXPECT_EQ(DialogUnitsToPixels(units, 12, 78, 79, 10), QRect(18, 127, 119, 16));
  EXPECT_EQ(DialogUnitsToPixels(units, 0, 0, 233, 194).size(), QSize(350, 315));
}

TEST(MergeDialog, ShowsTheResourceLayout) {
  TestApp();
  TaskFlags flags;
  MergeDialog dialog(nullptr, flags, "Old Practice - Ottawa", " - ");
  EXPECT_EQ(dialog.windowTitle(), "Merge Options");
  // The units are taken from the dialog itself, so the expected sizes follow it and no pixel
  // values are fixed here. With units of 6 by 13, for example, 233 by 210 would be 350 by 341
  // pixels.
  const DialogBaseUnits units = dialog.BaseUnits();
  EXPECT_GT(units.x, 0);
  EXPECT_GT(units.y, 0);
  EXPECT_EQ(dialog.size(), DialogUnitsToPixels(units, 0, 0, 233, 210).size());
  EXPECT_EQ(dialog.FromPracticeField()->text(), "Old Practice - Ottawa");
  EXPECT_EQ(dialog.IntoPracticeField()->text(), " - ");
  EXPECT_TRUE(dialog.FromPracticeField()->isReadOnly());
  EXPECT_TRUE(dialog.IntoPracticeField()->isReadOnly());

  for (const DialogControl& control : kMergeDialogControls) {
    const QRect expected = DialogUnitsToPixels(units, control.x, control.y, control.width, control.height);
    QWidget* widget = nullptr;
    // Controls are found by their rectangle alone. Only direct children count, because the
    // geometry of a deeper widget is relative to its own parent and not to the dialog.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->geometry() == expected) widget = child;
    }
    // Stops the test before a null widget is used, and names the control that has no match.
    ASSERT_NE(widget, nullptr) << control.text;
    QString text;
    // A widget of none of these three kinds, such as a line edit, leaves `text` empty, so its
    // table entry must have empty text too.
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    EXPECT_EQ(text.toStdString(), control.text);
    // Entries with a negative id are matched by place and text only.
    if (control.id >= 0) {
      EXPECT_EQ(widget->property("controlId").toInt(), control.id);
    }
  }
  // Indexed by the value of Task, so the order here must follow that enum and there must be a text
  // for each of the kTaskCount tasks.
  const char* const boxTexts[] = {"TIER 1", "TIER 2", "TIER 3", "Report Info", "Check For Duplicates", "Run Fix",
                                  "Run Fix 2", "Verify Merge"};
  QGroupBox* group = dialog.findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(dialog.rect().contains(group->geometry()));
  for (int i = 0; i < kTaskCount; ++i) {
    QCheckBox* box = dialog.TaskBox(static_cast<Task>(i));
    EXPECT_EQ(box->text(), boxTexts[i]);
    EXPECT_FALSE(box->isChecked());
    // Every box lies inside the group, clear of the one before it.
    EXPECT_TRUE(group->geometry().contains(box->geometry())) << boxTexts[i];
    if (i > 0) {
      // Compares each box with its predecessor only.
      EXPECT_FALSE(box->geometry().intersects(dialog.TaskBox(static_cast<Task>(i - 1))->geometry()));
    }
  }
}

TEST(MergeDialog, OkWritesEveryBoxIntoItsSlot) {
  TestApp();
  TaskFlags flags;
  MergeDialog dialog(nullptr, flags, "", "");
  WhenShown<MergeDialog>([](MergeDialog* shown) {
    shown->TaskBox(Task::Tier2)->click();
    shown->TaskBox(Task::RunFix)->click();
    shown->TaskBox(Task::Tier1)->click();
    // The second click undoes the first, so the first slot ends as "N".
    shown->TaskBox(Task::Tier1)->click();  // ticked and unticked again
    shown->OkButton()->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // Second and sixth are Tier 2 and Run Fix. The unticked boxes are written as "N" and not left
  // empty.
  EXPECT_EQ(Slots(flags), "NYNNNYNN");
  EXPECT_TRUE(flags.Chosen(Task::Tier2));
  EXPECT_TRUE(flags.Chosen(Task::RunFix));
  EXPECT_FALSE(flags.preview);
}

TEST(MergeDialog, PreviewOnlyIsAChoiceOfItsOwnBesideTheTasks) {
  TestApp();
  TaskFlags flags;
  MergeDialog dialog(nullptr, flags, "", "");
  // The "&" marks P as the shortcut key; Qt hides it on screen but text() still returns it.
  EXPECT_EQ(dialog.PreviewBox()->text().toStdString(), "&Preview only");
  EXPECT_FALSE(dialog.PreviewBox()->isChecked());
  WhenShown<MergeDialog>([](MergeDialog* shown) {
    shown->TaskBox(Task::Tier1)->click();
    shown->PreviewBox()->click();
    shown->OkButton()->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // The eight slots show Tier 1 alone; the preview choice goes to its own field and takes no slot.
  EXPECT_EQ(Slots(flags), "YNNNNNNN");
  EXPECT_TRUE(flags.preview);
}

TEST(MergeDialog, OkWithNothingTickedIsConfirmed) {
  TestApp();
  TaskFlags flags;
  MergeDialog dialog(nullptr, flags, "", "");
  WhenShown<MergeDialog>([](MergeDialog* shown) { shown->OkButton()->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // All "N", unlike the all-empty slots after a cancel, so the two outcomes can be told apart from
  // the flags as well.
  EXPECT_EQ(Slots(flags), "NNNNNNNN");
}

TEST(MergeDialog, CancelEscAndTheCloseBoxLeaveTheSlotsAlone) {
  TestApp();
  const std::function<void(MergeDialog*)> ways[] = {
      [](MergeDialog* shown) { shown->CancelButton()->click(); },
      [](MergeDialog* shown) {
        // The key goes straight to the dialog, so it works without keyboard focus.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(shown, &escape);
      },
      [](MergeDialog* shown) { shown->close(); },
  };
  for (const auto& cancel : ways) {
    TaskFlags flags;
    MergeDialog dialog(nullptr, flags, "", "");
    WhenShown<MergeDialog>([cancel](MergeDialog* shown) {
      // Ticked before leaving, so a dialog that wrote its boxes on the way out would show a "Y"
      // below.
      shown->TaskBox(Task::Tier1)->click();
      cancel(shown);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Every slot must still be empty: not even an "N" may be written.
    EXPECT_EQ(Slots(flags), "........");
  }
}

TEST(MergeDialog, BoxesStartFromTheirSlots) {
  TestApp();
  TaskFlags flags;
  flags.Set(Task::CheckDuplicates, true);
  // Set to false explicitly, where the layout test covers slots that were never set; both must
  // come up unticked.
  flags.Set(Task::Tier3, false);
  MergeDialog dialog(nullptr, flags, "", "");
  EXPECT_TRUE(dialog.TaskBox(Task::CheckDuplicates)->isChecked());
  EXPECT_FALSE(dialog.TaskBox(Task::Tier3)->isChecked());
}

}  // namespace
}  // namespace tessel
