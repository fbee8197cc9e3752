#pragma once
// A minimal StatusNotifierWatcher with a host: enough for Qt to put its tray
// icon on D-Bus, and a list of the icons that registered.
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

class TrayWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)

 public:
  TrayWatcher();
  QStringList items() const { return items_; }
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
  QDBusServiceWatcher* owners_;
};
