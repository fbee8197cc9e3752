#include "tray_watcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

TrayWatcher::TrayWatcher()
    : owners_(new QDBusServiceWatcher(QString(), QDBusConnection::sessionBus(),
                                      QDBusServiceWatcher::WatchForUnregistration, this)) {
  // An icon whose owner left the bus is gone.
  connect(owners_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
    items_.removeIf([&](const QString& item) { return item.startsWith(service + "/"); });
    owners_->removeWatchedService(service);
  });
}

void TrayWatcher::RegisterStatusNotifierItem(const QString& service) {
  // Either a bus name (the item at the usual path) or a path on the sender.
  QString item = service.startsWith('/') ? message().service() + service : service + "/StatusNotifierItem";
  if (!items_.contains(item)) items_.append(item);
  owners_->addWatchedService(item.section('/', 0, 0));
  emit StatusNotifierItemRegistered(item);
}

void TrayWatcher::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }
