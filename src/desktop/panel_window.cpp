#include "desktop/panel_window.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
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

void PanelWindow::trust_certificate(const QString& fingerprint) {
  QByteArray trusted = QByteArray::fromHex(QString(fingerprint).remove(':').toLatin1());
  connect(page(), &QWebEnginePage::certificateError, this, [trusted](const QWebEngineCertificateError& error) {
    auto chain = error.certificateChain();
    QWebEngineCertificateError decided = error;
    if (!trusted.isEmpty() && !chain.isEmpty() && chain.first().digest(QCryptographicHash::Sha256) == trusted) {
      decided.acceptCertificate();
    } else {
      decided.rejectCertificate();
    }
  });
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
