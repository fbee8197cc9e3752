#include "x11_display.h"

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  Display() {
    int screen_number = 0;
    c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
    root = it.data->root;
  }
  ~Display() { xcb_disconnect(c); }
  bool ok() const { return root != 0; }

  xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
                                     &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  QString title(xcb_window_t w) {
    for (auto [property, type] : {std::pair{atom("_NET_WM_NAME"), atom("UTF8_STRING")},
                                  std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
      Reply<xcb_get_property_reply_t> r(
          xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr), &std::free);
      if (r && xcb_get_property_value_length(r.get()) > 0) {
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                                 xcb_get_property_value_length(r.get()));
      }
    }
    return {};
  }

  std::vector<xcb_window_t> children(xcb_window_t w) {
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
    if (!r) return {};
    xcb_window_t* list = xcb_query_tree_children(r.get());
    return {list, list + xcb_query_tree_children_length(r.get())};
  }

  xcb_window_t parent(xcb_window_t w) {
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
    return r ? r->parent : xcb_window_t(XCB_WINDOW_NONE);
  }

  WindowFacts facts(xcb_window_t w) {
    WindowFacts f;
    f.id = w;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    f.mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    if (g) {
      f.width = g->width;
      f.height = g->height;
    }
    return f;
  }
};

std::optional<WindowFacts> find_in(Display& d, const QString& title) {
  std::optional<WindowFacts> found;
  for (xcb_window_t w : d.children(d.root)) {
    if (d.title(w) != title) continue;
    WindowFacts f = d.facts(w);
    // Where several carry the title (Qt makes small helper windows too), the
    // shown one, then the largest, is the one meant.
    auto rank = [](const WindowFacts& w) { return std::pair{w.mapped, w.width * w.height}; };
    if (!found || rank(f) > rank(*found)) found = f;
  }
  return found;
}

}  // namespace

std::optional<WindowFacts> find_window(const QString& title) {
  Display d;
  if (!d.ok()) return std::nullopt;
  return find_in(d, title);
}

QStringList list_windows() {
  Display d;
  QStringList lines;
  if (!d.ok()) return lines;
  for (xcb_window_t w : d.children(d.root)) {
    QString title = d.title(w);
    if (title.isEmpty()) continue;
    WindowFacts f = d.facts(w);
    lines << QString("%1 %2 %3x%4 %5").arg(w).arg(f.mapped ? "mapped" : "unmapped").arg(f.width).arg(f.height).arg(title);
  }
  return lines;
}

QString focused_window_title() {
  Display d;
  if (!d.ok()) return {};
  Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr), &std::free);
  if (!r) return {};
  xcb_window_t w = r->focus;
  // The focus may sit on a child; the title is on the top-level window.
  while (w != XCB_WINDOW_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != d.root) {
    QString title = d.title(w);
    if (!title.isEmpty()) return title;
    xcb_window_t up = d.parent(w);
    if (up == d.root) break;
    w = up;
  }
  return {};
}

bool request_close(const QString& title) {
  Display d;
  if (!d.ok()) return false;
  auto target = find_in(d, title);
  if (!target) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = target->id;
  event.type = d.atom("WM_PROTOCOLS");
  event.data.data32[0] = d.atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(d.c, 0, target->id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  // Qt may set a close request aside while a nested event loop runs that
  // leaves out user input, and looks at it again only when the next X event
  // arrives. A window manager sends more events soon (state, focus); without
  // one, a property change on the window is that next event.
  const char stamp[] = "close";
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, target->id, d.atom("_VELDRIN_PROBE"), XCB_ATOM_STRING, 8,
                      sizeof stamp - 1, stamp);
  return xcb_flush(d.c) > 0;
}

bool save_screenshot(const QString& path) {
  Display d;
  if (!d.ok()) return false;
  WindowFacts screen = d.facts(d.root);
  Reply<xcb_get_image_reply_t> r(
      xcb_get_image_reply(d.c,
                          xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root, 0, 0, screen.width, screen.height, ~0u),
                          nullptr),
      &std::free);
  if (!r || r->depth != 24) return false;
  QImage image(xcb_get_image_data(r.get()), screen.width, screen.height, QImage::Format_RGB32);
  return image.copy().save(path, "PNG");
}
