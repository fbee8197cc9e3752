#include "desktop/panel_window.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace veldrin {
namespace {
constexpr int kWidth = 1440, kHeight = 900;
constexpr int kMinWidth = 900, kMinHeight = 600;
}  // namespace

PanelWindow::PanelWindow(QWebEngineProfile* profile, OnClose on_close) : on_close_(on_close) {
  setPage(new QWebEnginePage(profile, this));
  setWindowTitle("Veldrin");
  resize(kWidth, kHeight);
  setMinimumSize(kMinWidth, kMinHeight);
}

void PanelWindow::add_start_script(const QString& script) {
  QWebEngineScript start;
  start.setName("veldrin-start");
  start.setSourceCode(script);
  start.setInjectionPoint(QWebEngineScript::DocumentCreation);
  start.setWorldId(QWebEngineScript::MainWorld);
  start.setRunsOnSubFrames(false);
  page()->scripts().insert(start);
}

void PanelWindow::bring_to_front() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  if (on_close_ == OnClose::hide) {
    event->ignore();
    hide();
    return;
  }
  event->accept();
  emit closed_for_good();
}

}  // namespace veldrin
