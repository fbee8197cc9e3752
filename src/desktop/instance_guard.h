#pragma once
// One desktop instance per user: a later start asks the running one to show
// its window and ends.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace veldrin {

class InstanceGuard : public QObject {
  Q_OBJECT

 public:
  explicit InstanceGuard(QString name);

  // True when a running instance answered and took over this start.
  bool hand_over();
  // Makes this process the running instance. False when the guard's socket
  // cannot be opened; the program then runs without the guard.
  bool listen();

 signals:
  void another_start();

 private:
  void answer(QLocalSocket* socket);

  QString name_;
  QLocalServer server_;
};

}  // namespace veldrin
