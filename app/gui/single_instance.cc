#include "app/gui/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tessel {

namespace {
constexpr int kConnectMs = 1000;
const char kRaiseRequest[] = "raise\n";
}  // namespace

SingleInstance::SingleInstance(QString serverName) : name_(std::move(serverName)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

QString SingleInstance::DefaultServerName() {
  // The runtime folder is the user's own (mode 0700), so the name is per user.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("TESSEL_CLASS"));
}

bool SingleInstance::AskRunningCopyToRaise() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kRaiseRequest);
  socket.waitForBytesWritten(kConnectMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(name_)) return true;
  // Nobody answered before we got here, so a socket in the way is stale.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (window_) {
      window_->showNormal();
      window_->raise();
      window_->activateWindow();
    }
    Q_EMIT raiseRequested();
  }
}

}  // namespace tessel
