#pragma once
// Qt for the GUI tests: one application on the offscreen platform, and a way
// to act on a modal window once it is up (the test's own code is blocked in
// its exec() meanwhile).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace tessel::test {

// The one QApplication of the test program, made on first use.
inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *app;
}

// The first visible top-level window of type T, or null.
template <typename T>
T* VisibleWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) return window;
  }
  return nullptr;
}

// Runs `action` on the first visible window of type T once it is shown. If
// none appears within five seconds the test fails and every modal window is
// closed, so that a waiting exec() returns instead of hanging.
template <typename T>
void WhenShown(std::function<void(T*)> action) {
  auto* timer = new QTimer(&TestApp());
  const QDeadlineTimer deadline(5000);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action, deadline] {
    if (T* window = VisibleWindow<T>()) {
      timer->stop();
      timer->deleteLater();
      action(window);
      return;
    }
    if (deadline.hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the expected window was not shown";
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }
  });
  timer->start(10);
}

// Lets events through until `done` holds (at most five seconds).
inline bool ProcessUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(5000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tessel::test
