#include "app/gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/gui/gui_resources.h"
#include "resources/strings.h"

namespace tessel {

namespace {
constexpr int kWidth = 450;
constexpr int kHeight = 200;
}  // namespace

MainWindow::MainWindow(Application& app, GuiOperator& op, const TaskEntryPoints& tasks)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      op_(op) {
  const std::string title(LoadString(kStrAppTitle));
  core_ = std::make_unique<TesselWindow>(app, op, title, app.WorkDir(), tasks);
  setWindowTitle(QString::fromStdString(title));
  setWindowIcon(AppIcon());
  setFixedSize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - kWidth / 2, area.y() + area.height() / 2 - kHeight / 2);
  }
  op_.SetOwner(this);
}

MainWindow::~MainWindow() { op_.SetOwner(nullptr); }

bool MainWindow::event(QEvent* event) {
  if (event->type() == kRunTasksEvent) {
    RunTasks();
    return true;
  }
  return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The run starts once the event loop turns, with the window on screen.
  if (!runPosted_) {
    runPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kRunTasksEvent));
  }
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), DesktopColour());
}

void MainWindow::timerEvent(QTimerEvent* /*event*/) {
  // The program starts no timer; one that arrives runs the same path.
  core_->OnTimer();
  CloseWhenDone();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing in the middle of a run would pull the context from under it.
  if (core_->Context().Busy) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::RunTasks() {
  if (core_->Context().Busy) return;
  core_->RunTasks();
  CloseWhenDone();
}

void MainWindow::CloseWhenDone() {
  if (core_->CloseRequested()) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace tessel
