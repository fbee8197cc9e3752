#include "desktop/instance_guard.h"

#include <QLocalSocket>

namespace veldrin {
namespace {
constexpr int kWaitMs = 2000;
constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";
}  // namespace

InstanceGuard::InstanceGuard(QString name) : name_(std::move(name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) answer(socket);
  });
}

bool InstanceGuard::hand_over() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(kShow);
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kWaitMs)) return false;
  }
  return socket.readLine() == kShown;
}

bool InstanceGuard::listen() {
  if (server_.listen(name_)) return true;
  // Nobody answered on the name: a socket file left by an instance that
  // ended without removing it.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void InstanceGuard::answer(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    if (!socket->canReadLine()) return;
    if (socket->readLine() == kShow) {
      emit another_start();
      socket->write(kShown);
      socket->flush();
    }
    socket->disconnectFromServer();
  });
}

}  // namespace veldrin
