#pragma once
// Single instance of the window face: the first copy listens on a per-user
// local socket named TESSEL_CLASS; a later copy finds it, asks it to bring
// its window to the front and ends without showing anything.

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tessel {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `serverName`: the socket's name or path; the default is TESSEL_CLASS in
  // the user's own runtime folder.
  explicit SingleInstance(QString serverName = DefaultServerName());

  static QString DefaultServerName();

  // True when a running copy answered; it has been asked to raise its window.
  bool AskRunningCopyToRaise();

  // Starts answering later copies (a socket left by a copy that died is
  // replaced). False when the socket cannot be made; the program then runs
  // without the check.
  bool Listen();

  // The window to bring to the front when asked; may be set later.
  void SetWindow(QWidget* window) { window_ = window; }

 Q_SIGNALS:
  void raiseRequested();

 private:
  void OnConnection();

  QString name_;
  QLocalServer server_;
  QPointer<QWidget> window_;
};

}  // namespace tessel
