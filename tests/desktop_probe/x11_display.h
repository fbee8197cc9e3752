#pragma once
// Looking at the X display directly: top-level windows by title, the input
// focus, a close request as a window manager sends it, a screenshot.
#include <QString>
#include <QStringList>
#include <optional>

struct WindowFacts {
  unsigned id = 0;
  bool mapped = false;
  int width = 0, height = 0;
};

std::optional<WindowFacts> find_window(const QString& title);
// Every top-level window with a title: "id mapped|unmapped WIDTHxHEIGHT title".
QStringList list_windows();
QString focused_window_title();
bool request_close(const QString& title);
bool save_screenshot(const QString& path);
