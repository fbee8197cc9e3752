// A helper for the desktop tests. Commands:
//   tray-watcher            stays running as the tray host on the session bus; prints "ready"
//   tray-items              the tray icons that registered, one per line
//   tray-menu               the first icon's menu: "separator" or "item<TAB>enabled|disabled<TAB>label"
//   tray-click LABEL        clicks the menu item with that label
//   window TITLE            "mapped|unmapped WIDTHxHEIGHT" of the top-level window with that title
//   windows                 every top-level window with a title: "id mapped|unmapped WIDTHxHEIGHT title"
//   focus                   the title of the window with the keyboard focus
//   close TITLE             asks that window to close, as a window manager does
//   shot FILE               saves the whole screen as PNG
//   eval PORT EXPRESSION    the value of the expression in the web view's page, as ["value"], then its address
// Exit code 0 when the command did what it says, 1 otherwise.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

#include "devtools.h"
#include "tray_watcher.h"
#include "x11_display.h"

namespace {

const QString kWatcher = "org.kde.StatusNotifierWatcher";

void out(const QString& line) {
  std::fputs((line + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QStringList registered_items() {
  QDBusInterface watcher(kWatcher, "/StatusNotifierWatcher", kWatcher);
  return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

struct MenuEntry {
  int id = 0;
  bool separator = false;
  bool enabled = true;
  QString label;
};

struct Menu {
  QString service, path;
  QList<MenuEntry> entries;
};

void read_children(const QDBusArgument& node, QList<MenuEntry>& entries, int depth) {
  int id = 0;
  QVariantMap props;
  node.beginStructure();
  node >> id >> props;
  if (depth > 0) {
    MenuEntry e;
    e.id = id;
    e.separator = props.value("type").toString() == "separator";
    e.enabled = props.value("enabled", true).toBool();
    e.label = props.value("label").toString();
    if (props.value("visible", true).toBool()) entries.append(e);
  }
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    if (depth == 0) read_children(child.variant().value<QDBusArgument>(), entries, depth + 1);
  }
  node.endArray();
  node.endStructure();
}

std::optional<Menu> first_menu() {
  QStringList items = registered_items();
  if (items.isEmpty()) return std::nullopt;
  QString item = items.first();
  Menu menu;
  menu.service = item.section('/', 0, 0);
  QString item_path = "/" + item.section('/', 1);
  QDBusInterface sni(menu.service, item_path, "org.kde.StatusNotifierItem");
  menu.path = sni.property("Menu").value<QDBusObjectPath>().path();
  if (menu.path.isEmpty()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(menu.service, menu.path, "com.canonical.dbusmenu", "GetLayout");
  call << 0 << -1 << QStringList();
  QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return std::nullopt;
  read_children(reply.arguments().at(1).value<QDBusArgument>(), menu.entries, 0);
  return menu;
}

int tray_watcher(QCoreApplication& app) {
  TrayWatcher watcher;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                              QDBusConnection::ExportAllSignals) ||
      !bus.registerService(kWatcher)) {
    out("cannot register the watcher: " + bus.lastError().message());
    return 1;
  }
  out("ready");
  return app.exec();
}

int tray_menu() {
  auto menu = first_menu();
  if (!menu) return 1;
  for (const auto& e : menu->entries) {
    out(e.separator ? "separator" : "item\t" + QString(e.enabled ? "enabled" : "disabled") + "\t" + e.label);
  }
  return 0;
}

int tray_click(const QString& label) {
  auto menu = first_menu();
  if (!menu) return 1;
  for (const auto& e : menu->entries) {
    if (e.separator || e.label != label) continue;
    QDBusMessage call = QDBusMessage::createMethodCall(menu->service, menu->path, "com.canonical.dbusmenu", "Event");
    call << e.id << QString("clicked") << QVariant::fromValue(QDBusVariant(0))
         << uint(QDateTime::currentSecsSinceEpoch());
    QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString command = args.value(0);
  if (command == "tray-watcher") return tray_watcher(app);
  if (command == "tray-items") {
    for (const auto& item : registered_items()) out(item);
    return 0;
  }
  if (command == "tray-menu") return tray_menu();
  if (command == "tray-click" && args.size() == 2) return tray_click(args[1]);
  if (command == "window" && args.size() == 2) {
    auto w = find_window(args[1]);
    if (!w) return 1;
    out(QString("%1 %2x%3").arg(w->mapped ? "mapped" : "unmapped").arg(w->width).arg(w->height));
    return 0;
  }
  if (command == "windows") {
    for (const auto& line : list_windows()) out(line);
    return 0;
  }
  if (command == "focus") {
    out(focused_window_title());
    return 0;
  }
  if (command == "close" && args.size() == 2) return request_close(args[1]) ? 0 : 1;
  if (command == "shot" && args.size() == 2) return save_screenshot(args[1]) ? 0 : 1;
  if (command == "eval" && args.size() == 3) {
    QString url;
    auto value = evaluate_in_page(args[1].toInt(), args[2], &url);
    if (!value) return 1;
    out(QString::fromUtf8(QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact)));
    out(url);
    return 0;
  }
  out("unknown command");
  return 2;
}
