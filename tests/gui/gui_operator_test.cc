// The window face's message boxes, dialog and progress window, as the run
// sees them through the operator seam.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "app/dialogs/merge_dialog.h"
#include "app/gui/gui_operator.h"
#include "app/gui/progress_window.h"
#include "tests/gui/qt_test_support.h"

namespace tessel {
namespace {

using test::TestApp;
using test::WhenShown;

// Drives real Qt widgets on the offscreen platform and answers them from inside their own event
// loops. Each operator call that opens a modal box blocks the test until the box closes, so the
// answer is always armed first: a polling timer finds the visible window, copies what it shows
// into a struct owned by the test, then clicks or sends a key. Control then returns to the test
// body, which checks the copy and the call's result. The last test opens no window and checks the
// wording of the progress line alone.
struct BoxSeen {
  QString title;
  QString text;
  QString detail;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* owner = nullptr;
};

// Answers the next message box with `answer`, noting what it showed.
void AnswerBox(BoxSeen* seen, QMessageBox::StandardButton answer) {
  // Only starts a timer and returns. The lambda runs later, inside the exec() of the box, so this
  // must come before the call that opens the box, and `seen` must still be alive by then.
  WhenShown<QMessageBox>([seen, answer](QMessageBox* box) {
    *seen = {box->windowTitle(), box->text(),         box->informativeText(),
             box->icon(),        box->standardButtons(), box->parentWidget()};
    // Clicking ends the box's exec(), so everything worth checking has to be copied before it.
    box->button(answer)->click();
  });
}

// Qt shows a window whose title is empty with the program's name as its
// caption; a box without a caption has a blank title instead.
void ExpectNoCaption(const BoxSeen& seen) {
  // A title of one blank passes both checks; an empty one fails the first and "Tessel" fails the
  // second.
  EXPECT_FALSE(seen.title.isEmpty());
  EXPECT_TRUE(seen.title.trimmed().isEmpty()) << seen.title.toStdString();
}

TEST(GuiOperator, QuestionsAreOwnerlessYesNoBoxesWithTheQuestionIcon) {
  TestApp();
  GuiOperator op;
  QWidget mainWindow;
  // With an owner set, the null owner checked below shows that Ask leaves it out on purpose, not
  // that there was none to use.
  op.SetOwner(&mainWindow);
  for (const bool yes : {true, false}) {
    BoxSeen seen;
    AnswerBox(&seen, yes ? QMessageBox::Yes : QMessageBox::No);
    EXPECT_EQ(op.Ask("FOLDER NOT FOUND: /x/. Continue?"), yes);
    EXPECT_EQ(seen.text, "FOLDER NOT FOUND: /x/. Continue?");
    ExpectNoCaption(seen);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.owner, nullptr);
  }
}

TEST(GuiOperator, ReturnAnswersNoToEveryQuestionWhoseYesWrites) {
  TestApp();
  GuiOperator op;
  const char* questions[] = {
      "This practice was already merged into INTO on 2027-01-05 (3 accounts). Merge it again?",
      "Merge this practice again from the first account? The 3 accounts already merged would be merged a second "
      "time.",
      "The merge of this practice into INTO that started on 2027-01-05 did not complete (3 accounts merged). Resume "
      "it?",
      "FOLDER NOT FOUND: /x/. Continue?",
      "Unit sizes are different between the FROM and TO databases. Are you sure to want to Add BOOKED Appointments?",
      "Chairs are missing: 9\nAre you sure to want to Add BOOKED Appointments?",
  };
  for (const char* question : questions) {
    // Reset for each question, so a box that never appeared cannot pass on the answer to the one
    // before.
    bool noIsDefault = false;
    WhenShown<QMessageBox>([&noIsDefault](QMessageBox* box) {
      // Compared before the key is sent, since Return closes the box. The check after Ask then
      // tells a No given by default from a No that came some other way.
      noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
    });
    EXPECT_FALSE(op.Ask(question)) << question;
    EXPECT_TRUE(noIsDefault) << question;
  }
}

TEST(GuiOperator, MessagesAndFailuresHaveTheirIconsAndCaptions) {
  TestApp();
  GuiOperator op;
  BoxSeen seen;
  AnswerBox(&seen, QMessageBox::Ok);
  op.Tell("Merge Completed!");
  EXPECT_EQ(seen.text, "Merge Completed!");
  ExpectNoCaption(seen);
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);

  AnswerBox(&seen, QMessageBox::Ok);
  op.Fail("File NOT FOUND: /x/TESSEL.ini", "");
  EXPECT_EQ(seen.text, "File NOT FOUND: /x/TESSEL.ini");
  ExpectNoCaption(seen);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.detail, "");

  AnswerBox(&seen, QMessageBox::Ok);
  // The third argument is expected in the smaller informative text, apart from the message. This
  // call, with a caption and a detail, gets the Warning icon, where the one above with neither
  // gets Critical.
  op.Fail("Unable to initialise the DB Manager...", "Tessel", "/x/clinora.ini, [DATABASE]: Engine is not set");
  EXPECT_EQ(seen.text, "Unable to initialise the DB Manager...");
  EXPECT_EQ(seen.detail, "/x/clinora.ini, [DATABASE]: Engine is not set");
  EXPECT_EQ(seen.title, "Tessel");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST(GuiOperator, MessagesAfterTheRunAreOwnedByTheMainWindow) {
  TestApp();
  GuiOperator op;
  QWidget mainWindow;
  op.SetOwner(&mainWindow);
  BoxSeen seen;
  AnswerBox(&seen, QMessageBox::Ok);
  op.Tell("Merge Completed!");
  EXPECT_EQ(seen.owner, &mainWindow);
}

TEST(GuiOperator, TheRunReportIsOfferedAndOpenedOnYes) {
  TestApp();
  GuiOperator op;
  QWidget mainWindow;
  op.SetOwner(&mainWindow);
  std::vector<QString> opened;
  bool opens = true;
  // `opens` is captured by reference, so setting it to false further down makes this same opener
  // report failure without being installed again.
  op.SetOpener([&](const QString& path) {
    opened.push_back(path);
    return opens;
  });
  BoxSeen seen;
  AnswerBox(&seen, QMessageBox::No);
  op.OfferReport("/w/TesselLogs/Tessel-20261218-194012.html");
  EXPECT_EQ(seen.text, "The run report is ready:\n/w/TesselLogs/Tessel-20261218-194012.html\n\nOpen it now?");
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.owner, &mainWindow);
  EXPECT_TRUE(opened.empty());

  AnswerBox(&seen, QMessageBox::Yes);
  op.OfferReport("/w/r.html");
  // Exactly one entry also shows that the first offer, answered No, never reached the opener.
  EXPECT_EQ(opened, std::vector<QString>{"/w/r.html"});

  // Where no program opens it, the box says where it is.
  opens = false;
  BoxSeen told;
  // The second answer is armed inside the first. Armed side by side, both timers would look for a
  // visible QMessageBox and could both act on the question.
  WhenShown<QMessageBox>([&told](QMessageBox* question) {
    // The second box follows once the first is answered.
    AnswerBox(&told, QMessageBox::Ok);
    question->button(QMessageBox::Yes)->click();
  });
  op.OfferReport("/w/r.html");
  EXPECT_EQ(told.text, "The run report could not be opened here; it is /w/r.html");
}

TEST(GuiOperator, ChooseTasksRunsTheMergeOptionsDialog) {
  TestApp();
  GuiOperator op;
  TaskFlags flags;
  QString shownFrom;
  WhenShown<MergeDialog>([&shownFrom](MergeDialog* dialog) {
    shownFrom = dialog->FromPracticeField()->text();
    dialog->TaskBox(Task::CheckDuplicates)->click();
    dialog->OkButton()->click();
  });
  // `flags` carries the choice back: the box ticked in the dialog is read from it after OK.
  EXPECT_TRUE(op.ChooseTasks(flags, "Old - Here", "New - There"));
  EXPECT_EQ(shownFrom, "Old - Here");
  EXPECT_TRUE(flags.Chosen(Task::CheckDuplicates));

  WhenShown<MergeDialog>([](MergeDialog* dialog) { dialog->CancelButton()->click(); });
  EXPECT_FALSE(op.ChooseTasks(flags, "", ""));
}

// Answers the stop question once it is up: with `button`, or by its default
// (Enter) when none is given; checks that it asks what it should.
void AnswerStopQuestion(std::optional<QMessageBox::StandardButton> button) {
  // `button` is captured by value because the lambda runs after this function has returned.
  WhenShown<QMessageBox>([button](QMessageBox* box) {
    EXPECT_EQ(box->text().toStdString(), ProgressWindow::kStopQuestion);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    if (button) {
      box->button(*button)->click();
    } else {
      // The key goes to the box, not to a button, so it is the default button that answers.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &enter);
    }
  });
}

TEST(ProgressWindow, ShowsTitleAndBarAndReportsCancel) {
  TestApp();
  GuiOperator op;
  std::unique_ptr<Meter> meter = op.OpenMeter();
  // The cast reaches the widgets that Meter does not offer. `meter` keeps ownership, so `window`
  // is valid only as long as it lives.
  auto* window = dynamic_cast<ProgressWindow*>(meter.get());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  // Setting the counter alone is not expected to show the window; the title does that.
  meter->SetCounter(0);
  meter->SetTitle("Merging Data...Please wait...");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Merging Data...Please wait...");
  meter->SetTotal(4);
  meter->Increment();
  meter->Increment();
  EXPECT_EQ(window->Bar()->maximum(), 4);
  EXPECT_EQ(window->Bar()->value(), 2);
  EXPECT_FALSE(meter->Cancelled());
  // Told what it counts: the items done of all below the bar.
  meter->SetItems("accounts");
  EXPECT_TRUE(window->Progress()->isVisibleTo(window));
  // Only the start of the text is compared, because an estimate that depends on the time elapsed
  // may follow it.
  EXPECT_EQ(window->Progress()->text().toStdString().rfind("2 of 4 accounts done", 0), 0u)
      << window->Progress()->text().toStdString();
  AnswerStopQuestion(QMessageBox::Yes);
  window->CancelButton()->click();
  EXPECT_TRUE(meter->Cancelled());
  EXPECT_TRUE(window->isVisible());  // the loop closes it when it stops
  meter->Close();
  EXPECT_FALSE(window->isVisible());
}

TEST(ProgressWindow, EscTheCloseBoxAndCancelAskFirstAndNoGoesOn) {
  TestApp();
  const struct {
    const char* how;
    std::function<void(ProgressWindow&)> ask;
  } ways[] = {
      {"Esc", [](ProgressWindow& w) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&w, &escape);
       }},
      {"close box", [](ProgressWindow& w) { w.close(); }},
      {"Cancel", [](ProgressWindow& w) { w.CancelButton()->click(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // A new window for each way, since a Yes leaves the previous one cancelled.
    ProgressWindow window(nullptr);
    window.SetTitle("Checking");
    // No (the default) goes on; Yes stops.
    AnswerStopQuestion(std::nullopt);
    // The same window is asked twice: a No must leave it running and still able to ask again.
    way.ask(window);
    EXPECT_FALSE(window.Cancelled());
    AnswerStopQuestion(QMessageBox::Yes);
    way.ask(window);
    EXPECT_TRUE(window.Cancelled());
    // Even the close box leaves the window up after a Yes; stopping only sets the cancelled state.
    EXPECT_TRUE(window.isVisible());
  }
}

TEST(ProgressLine, CountsDoneOfAllAndEstimatesTheRestFromThePaceSoFar) {
  const struct {
    long done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 821, 0, "0 of 821 accounts done"},
      {10, 821, 0.5, "10 of 821 accounts done"},  // no pace to go by yet
      {100, 400, 20, "100 of 400 accounts done, about 1 min left"},
      {400, 800, 10, "400 of 800 accounts done, about 10 s left"},
      {1, 1000, 30, "1 of 1000 accounts done, about 8 h 20 min left"},
      {821, 821, 60, "821 of 821 accounts done"},
      {12, 0, 5, "12 accounts done"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.done, c.total, "accounts", c.seconds), c.line);
  }
}

}  // namespace
}  // namespace tessel
