#pragma once
// The application window: a web view of the panel, or of the error page when
// the server could not start.
#include <QCloseEvent>
#include <QString>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace veldrin {

class PanelWindow : public QWebEngineView {
  Q_OBJECT

 public:
  enum class OnClose {
    hide,           // the panel: the server keeps running behind the tray
    end_program,    // the error page: nothing runs behind it
  };

  PanelWindow(QWebEngineProfile* profile, OnClose on_close);

  // Runs script in the page's own world before any script of every page.
  void add_start_script(const QString& script);
  // Restores it from minimised, shows it and gives it the keyboard focus.
  void bring_to_front();
  // Accepts a certificate the web engine does not trust when, and only when,
  // it is the one with this SHA-256 fingerprint ("AB:CD:..."): the server's own.
  void trust_certificate(const QString& fingerprint);

 signals:
  void closed_for_good();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  OnClose on_close_;
};

}  // namespace veldrin
