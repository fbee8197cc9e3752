#pragma once
// The tray icon and its menu, built from the menu entries.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string>
#include <vector>

#include "desktop_model/tray_menu.h"

namespace veldrin {

class Tray : public QObject {
  Q_OBJECT

 public:
  // on_click gets the id of the chosen item.
  Tray(const QIcon& icon, const std::vector<TrayMenuEntry>& entries, std::function<void(const std::string&)> on_click);

 private:
  QMenu menu_;
  QSystemTrayIcon icon_;
};

}  // namespace veldrin
