#include "desktop/desktop_app.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

#include "desktop/instance_guard.h"
#include "desktop/panel_window.h"
#include "desktop/tray.h"
#include "desktop_model/browser.h"
#include "desktop_model/error_page.h"
#include "desktop_model/launch.h"
#include "desktop_model/tray_menu.h"
#include "i18n/language.h"
#include "i18n/translate.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "server/addresses.h"
#include "services/shutdown.h"

namespace veldrin {
namespace {

QIcon icon_from(const char* base, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int size : sizes) icon.addFile(QString(":/icons/%1-%2.png").arg(base).arg(size));
  return icon;
}

// The panel's local storage (language, layout) survives a restart; it lives
// with the user's cache, apart from the data directory. The session cookie
// never reaches the disk: the server's sessions end with the process anyway.
QWebEngineProfile* make_profile(QObject* parent) {
  auto* profile = new QWebEngineProfile("panel", parent);
  QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/webview";
  profile->setPersistentStoragePath(folder);
  profile->setCachePath(folder + "/cache");
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, [](QWebEngineDownloadRequest* download) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!QDir(folder).exists()) folder = QDir::homePath();
    QString path = QFileDialog::getSaveFileName(nullptr, QString(), folder + "/" + download->downloadFileName());
    if (path.isEmpty()) {
      download->cancel();
      return;
    }
    QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
  });
  return profile;
}

void open_address(const std::string& address) {
  if (auto started = start_browser(browser_command(address)); !started) platform::log_line(started.error());
}

int run_event_loop(const ServerConfig& config) {
  static int argc = 1;
  static char program[] = "veldrin";
  static char* argv[] = {program, nullptr};
  // The web engine's start-up report is not one of the program's own lines.
  QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Veldrin");
  QApplication::setDesktopFileName("app.veldrin");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(icon_from("veldrin", {32, 64, 256}));

  InstanceGuard guard(QString::fromStdString(instance_guard_name(platform::get_env, getuid())));
  if (guard.hand_over()) return 0;
  guard.listen();  // when it cannot listen, this instance runs without the guard

  auto started = start_server(config);
  std::optional<ServerHandle> server;
  QWebEngineProfile* profile = make_profile(&app);
  std::unique_ptr<PanelWindow> window;
  std::unique_ptr<Tray> tray;
  std::string_view lang = current_language();

  if (started) {
    server = *started;
    bool https = !server->tls_fingerprint.empty();
    window = std::make_unique<PanelWindow>(profile, PanelWindow::OnClose::hide);
    if (https) {
      std::fputs((translate("cli.tlsFingerprint", {{"fp", server->tls_fingerprint}}) + "\n").c_str(), stdout);
      std::fflush(stdout);
      window->trust_certificate(QString::fromStdString(server->tls_fingerprint));
    }
    window->load(QUrl(QString::fromStdString(panel_url(server->bound, https))));
    tray = std::make_unique<Tray>(icon_from("tray", {16, 22, 32, 64}), tray_menu(lang, lan_urls(server->bound, https)),
                                  [&window](const std::string& id) {
                                    TrayAction action = tray_action(id);
                                    switch (action.kind) {
                                      case TrayAction::Kind::show_window: window->bring_to_front(); break;
                                      case TrayAction::Kind::quit: QApplication::exit(0); break;
                                      case TrayAction::Kind::open_address: open_address(action.address); break;
                                      case TrayAction::Kind::nothing: break;
                                    }
                                  });
  } else {
    // The same text on standard error as in headless mode, for the log.
    platform::log_line(error_message(lang, started.error().code, started.error().params));
    window = std::make_unique<PanelWindow>(profile, PanelWindow::OnClose::end_program);
    QObject::connect(window.get(), &PanelWindow::closed_for_good, [] { QApplication::exit(1); });
    window->add_start_script(QString::fromStdString(error_page_script(error_page_object(lang, started.error()))));
    window->load(QUrl("qrc:/error.html"));
  }
  QObject::connect(&guard, &InstanceGuard::another_start, window.get(), &PanelWindow::bring_to_front);
  window->show();

  int code = QApplication::exec();
  if (server) stop_consoles(*server->state);
  tray.reset();
  window.reset();  // its page before the profile, which goes with the application
  return code;
}

}  // namespace

void run_desktop(const ServerConfig& config) {
  int code = 1;
  if (auto why = missing_display(platform::get_env)) {
    std::fputs(("error while starting Veldrin: " + *why + "\n").c_str(), stderr);
  } else {
    code = run_event_loop(config);
  }
  // The server's threads still run; the process ends here without running
  // static destructors underneath them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace veldrin
