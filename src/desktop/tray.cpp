#include "desktop/tray.h"

namespace veldrin {

Tray::Tray(const QIcon& icon, const std::vector<TrayMenuEntry>& entries,
           std::function<void(const std::string&)> on_click) {
  for (const auto& entry : entries) {
    if (entry.separator) {
      menu_.addSeparator();
      continue;
    }
    // "&" would mark a keyboard shortcut; "&&" shows one "&".
    QString text = QString::fromStdString(entry.text).replace('&', "&&");
    QAction* action = menu_.addAction(text);
    action->setEnabled(entry.enabled);
    connect(action, &QAction::triggered, this, [on_click, id = entry.id] { on_click(id); });
  }
  icon_.setIcon(icon);
  icon_.setToolTip("Veldrin");
  icon_.setContextMenu(&menu_);
  icon_.show();
}

}  // namespace veldrin
