// The XEmbed fallback: GtkStatusIcon, for X11 trays without a StatusNotifierWatcher.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include "platform/gtk/tray_sni.h"

// GtkStatusIcon is deprecated, and it is the XEmbed icon GTK 3 has.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qb::platform {
namespace {

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>.
bool xembed_tray_running() {
  // Works only on an X11 display; without a default display, or on another backend, it reports no
  // tray. Only the default screen is checked: screen 0 gives _NET_SYSTEM_TRAY_S0.
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = gdk_x11_display_get_xdisplay(display);
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  Atom atom = XInternAtom(x, selection.c_str(), False);
  // A selection owned by no window means no XEmbed tray is running on this screen.
  return XGetSelectionOwner(x, atom) != None;
}

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  // Zero width or a byte count other than width*height*4 gives null, so the icon starts without a
  // picture.
  if (image.width == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  // Rows are packed with no padding: the rowstride is width*4, so a 32-pixel-wide image uses 128
  // bytes per row. The pixbuf keeps its own reference to the bytes, so the local one can be
  // released.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

class XembedIcon : public TrayIcon {
 public:
  XembedIcon(const TrayIconLook& look, TrayHandlers handlers) : handlers_(std::move(handlers)) {
    GdkPixbuf* pixbuf = pixbuf_of(look.image);
    icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
    if (pixbuf) g_object_unref(pixbuf);
    gtk_status_icon_set_title(icon_, look.title.c_str());
    gtk_status_icon_set_name(icon_, look.app_id.c_str());
    gtk_status_icon_set_tooltip_text(icon_, look.tooltip.c_str());
    menu_ = GTK_MENU(gtk_menu_new());
    // Sinks the floating reference so the menu lives until the destructor, which both destroys and
    // unrefs it.
    g_object_ref_sink(menu_);
    fill(GTK_MENU_SHELL(menu_), look.menu);
    // Press and release both go to on_button, which tells them apart by event type.
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&XembedIcon::on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&XembedIcon::on_button), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(&XembedIcon::on_popup), this);
  }

  ~XembedIcon() override {
    // Disconnected first so that no signal reaches handlers on an object being destroyed.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }

  // GtkStatusIcon reports no failure here, so this never returns an error.
  std::optional<std::string> set_tooltip(const std::string& text) override {
    gtk_status_icon_set_tooltip_text(icon_, text.c_str());
    return std::nullopt;
  }

  // GTK docks the icon again by itself in a tray that takes the selection anew.
  bool host_present() const override { return xembed_tray_running(); }

 private:
  // Recurses for submenus; each submenu is attached to its item, so the top-level menu owns the
  // whole tree.
  void fill(GtkMenuShell* shell, const std::vector<TrayMenuEntry>& entries) {
    for (const TrayMenuEntry& entry : entries) {
      GtkWidget* widget = nullptr;
      if (entry.kind == TrayMenuEntry::Kind::separator) {
        widget = gtk_separator_menu_item_new();
      } else {
        widget = gtk_menu_item_new_with_label(entry.label.c_str());
        if (entry.kind == TrayMenuEntry::Kind::submenu) {
          GtkWidget* sub = gtk_menu_new();
          fill(GTK_MENU_SHELL(sub), entry.children);
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
        } else {
          // The id lives as long as the menu: both belong to this icon.
          g_object_set_data_full(G_OBJECT(widget), "qb-id", g_strdup(entry.id.c_str()), g_free);
          g_signal_connect(widget, "activate", G_CALLBACK(&XembedIcon::on_item), this);
        }
      }
      gtk_menu_shell_append(shell, widget);
      gtk_widget_show(widget);
    }
  }

  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<XembedIcon*>(data);
    // A null id is ignored; only leaf entries carry one.
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qb-id"));
    if (id) self->handlers_.on_menu(id);
  }

  // GDK sends a plain press before each double or triple press, so a double click reaches the
  // handlers as down, up, down, double_click, up.
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* press, gpointer data) {
    auto* self = static_cast<XembedIcon*>(data);
    TrayIconEvent event;
    if (press->type == GDK_2BUTTON_PRESS || press->type == GDK_3BUTTON_PRESS) {
      event.kind = TrayIconEvent::Kind::double_click;
    } else {
      event.kind = TrayIconEvent::Kind::click;
      event.state = press->type == GDK_BUTTON_RELEASE ? TrayIconEvent::State::up : TrayIconEvent::State::down;
    }
    switch (press->button) {
      case 1: event.button = TrayIconEvent::Button::left; break;
      case 2: event.button = TrayIconEvent::Button::middle; break;
      case 3: event.button = TrayIconEvent::Button::right; break;
      // Buttons beyond the third are not reported.
      default: return FALSE;
    }
    self->handlers_.on_icon(event);
    // Returning FALSE lets GTK go on handling the event, so the right button still opens the menu.
    return FALSE;  // the right button still opens the menu
  }

  static void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    auto* self = static_cast<XembedIcon*>(data);
    // gtk_status_icon_position_menu takes the icon as its data and places the menu next to it.
    gtk_menu_popup(self->menu_, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
  }

  TrayHandlers handlers_;
  GtkStatusIcon* icon_ = nullptr;
  GtkMenu* menu_ = nullptr;
};

}  // namespace

std::unique_ptr<TrayIcon> create_xembed_icon(const TrayIconLook& look, TrayHandlers handlers, std::string& error) {
  // Checked first so that no GtkStatusIcon is created on a display with no tray to dock it.
  if (!xembed_tray_running()) {
    error = "no XEmbed system tray on the display";
    return nullptr;
  }
  return std::make_unique<XembedIcon>(look, std::move(handlers));
}

}  // namespace qb::platform
