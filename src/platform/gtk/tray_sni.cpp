/*
 * Publishes the tray icon as a StatusNotifierItem object on the session bus.
 * create_status_notifier_item connects to the bus and checks that a watcher owns its name;
 * StatusNotifierItem::start then registers the item object described by item_xml, builds the
 * DbusMenu at menu_path, claims a bus name unique to this process and item, and registers that
 * name with the watcher. Hosts read the look through on_get_property and send clicks through
 * on_method, both of which forward to the TrayHandlers. A name watch keeps watcher_owner_ current
 * so that a restarted watcher gets the item registered again, and host_present reads that field.
 */
#include "platform/gtk/tray_sni.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>

#include "platform/gtk/dbusmenu.h"

namespace qb::platform {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
// Bounds every synchronous bus call in this file, so a bus peer that never answers blocks the
// caller for at most five seconds.
constexpr int call_timeout_ms = 5000;

// Property names here must match the strings in on_get_property; a name declared here but not
// handled there reaches the unknown-property error. Only interfaces[0] of this node is registered.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Takes ownership of the error and frees it; a null error gives "unknown error", so callers can
// pass whatever a failed call left.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// The pixmap form of the protocol: ARGB32 in network byte order.
GVariant* pixmap(const RgbaImage& image) {
  // Reorders each RGBA pixel to ARGB: the bytes R,G,B,A = 10,20,30,255 become 255,10,20,30. An
  // image with zero width, or whose byte count is not width*height*4, yields an empty list, so the
  // host gets no pixmap rather than a malformed one.
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (image.width > 0 && image.pixels.size() == std::size_t{image.width} * image.height * 4) {
    std::vector<std::uint8_t> argb(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      argb[i] = image.pixels[i + 3];
      argb[i + 1] = image.pixels[i];
      argb[i + 2] = image.pixels[i + 1];
      argb[i + 3] = image.pixels[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    // The "@ay" format consumes the floating byte-array variant into the tuple, so it needs no
    // unref here.
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&list);
}

// An empty a(iiay), used for the overlay and attention icons and inside ToolTip, where the item
// shows no picture.
GVariant* empty_pixmap() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class StatusNotifierItem : public TrayIcon {
 public:
  StatusNotifierItem(GDBusConnection* bus, const TrayIconLook& look, TrayHandlers handlers)
      : bus_(bus), look_(look), handlers_(std::move(handlers)), tooltip_(look.tooltip) {
    // The counter makes names differ between items in one process and the pid between processes:
    // the second item in process 4242 asks for org.kde.StatusNotifierItem-4242-2.
    static int serial = 0;
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }

  // Undoes start in reverse. The watch goes first so that no watcher callback runs on an item
  // being torn down; the bus reference taken by g_bus_get_sync is dropped last, after every call
  // that still needs it. Each step is guarded, so a partly started item is torn down cleanly too.
  ~StatusNotifierItem() override {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    menu_.reset();
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    if (owns_name_) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    g_object_unref(bus_);
  }

  // Each failure returns false with `error` set and leaves what already succeeded for the
  // destructor to undo.
  bool start(std::string& error) {
    GError* failure = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(item_xml, &failure);
    if (!info) {
      error = "StatusNotifierItem: " + error_text(failure);
      return false;
    }
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(bus_, item_path, info->interfaces[0], &vtable, this, nullptr, &failure);
    g_dbus_node_info_unref(info);
    if (registration_ == 0) {
      error = "StatusNotifierItem: " + error_text(failure);
      return false;
    }
    // Menu clicks come back by entry id to handlers_.on_menu; the item's Menu property points
    // hosts at this same menu_path.
    menu_ = std::make_unique<DbusMenu>(
        bus_, menu_path, look_.menu, [this](const std::string& id) { handlers_.on_menu(id); }, error);
    if (!menu_->ok()) return false;

    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name_.c_str(), 4u /* do not queue */),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, &failure);
    if (!reply) {
      error = "StatusNotifierItem: " + error_text(failure);
      return false;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // Any answer but 1 (primary owner) counts as the name being taken; with do-not-queue the item
    // is never left waiting in line for the name.
    if (answer != 1) {
      error = "StatusNotifierItem: the bus name " + name_ + " is taken";
      return false;
    }
    // Set only once the name is held, so the destructor releases only a name this item owns.
    owns_name_ = true;
    if (!register_with_watcher(error)) return false;
    // Read after registering; if GetNameOwner fails it stays empty, and the first appeared
    // callback registers the item once more.
    watcher_owner_ = current_watcher_owner();
    // A tray host that restarts brings a new watcher: register with it again.
    watch_ = g_bus_watch_name_on_connection(bus_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &StatusNotifierItem::on_watcher_appeared,
                                            &StatusNotifierItem::on_watcher_vanished, this, nullptr);
    return true;
  }

  // Hosts re-read the ToolTip property after NewToolTip, and on_get_property builds it from
  // tooltip_, so the field must be updated before the signal. A null destination broadcasts the
  // signal.
  std::optional<std::string> set_tooltip(const std::string& text) override {
    tooltip_ = text;
    GError* failure = nullptr;
    if (!g_dbus_connection_emit_signal(bus_, nullptr, item_path, "org.kde.StatusNotifierItem", "NewToolTip", nullptr,
                                       &failure))
      return "StatusNotifierItem: " + error_text(failure);
    return std::nullopt;
  }

  // True while the watcher's well-known name has a known owner; on_watcher_vanished clears it.
  bool host_present() const override { return !watcher_owner_.empty(); }

 private:
  bool register_with_watcher(std::string& error) {
    GError* failure = nullptr;
    // NO_AUTO_START keeps the bus from launching a watcher service just for this call; the item is
    // registered only with a watcher already running.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                                    g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                    call_timeout_ms, nullptr, &failure);
    if (!reply) {
      error = "StatusNotifierWatcher: " + error_text(failure);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  // The unique name behind the watcher's well-known name, empty when unknown
  // or gone; any other owner that appears later is a new watcher to register with.
  std::string current_watcher_owner() {
    // Any failure of the call gives an empty string, the same as no owner.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetNameOwner", g_variant_new("(s)", watcher_name), G_VARIANT_TYPE("(s)"),
                                    G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr);
    if (!reply) return {};
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner ? owner : "";
    g_variant_unref(reply);
    return result;
  }

  // When the watch starts while the name is already owned, GDBus reports it at once; the owner
  // then equals the one start stored, so the item is not registered twice.
  static void on_watcher_appeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (self->watcher_owner_ == owner) return;  // the watcher we registered with
    self->watcher_owner_ = owner;
    // This registration is asynchronous with no reply handler, so a failure here goes unreported
    // and host_present still returns true.
    g_dbus_connection_call(self->bus_, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           call_timeout_ms, nullptr, nullptr, nullptr);
  }

  // The panel quit: no host shows the item until a watcher appears again.
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
    static_cast<StatusNotifierItem*>(data)->watcher_owner_.clear();
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Every method call gets an empty reply first, so ContextMenu and Scroll, which are ignored,
    // still answer the host.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A left click is Activate; a middle click SecondaryActivate. The host
    // opens the menu itself from the Menu object.
    TrayIconEvent event;
    if (std::strcmp(method, "Activate") == 0) {
      event.button = TrayIconEvent::Button::left;
    } else if (std::strcmp(method, "SecondaryActivate") == 0) {
      event.button = TrayIconEvent::Button::middle;
    } else {
      return;
    }
    self->handlers_.on_icon(event);
  }

  // Handles each property named in item_xml. Category, Status and WindowId are fixed values; the
  // icon is sent only as a pixmap, so every icon-name property is an empty string.
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const TrayIconLook& look = self->look_;
    if (std::strcmp(name, "Category") == 0) return g_variant_new_string("Communications");
    if (std::strcmp(name, "Id") == 0) return g_variant_new_string(look.app_id.c_str());
    if (std::strcmp(name, "Title") == 0) return g_variant_new_string(look.title.c_str());
    if (std::strcmp(name, "Status") == 0) return g_variant_new_string("Active");
    if (std::strcmp(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (std::strcmp(name, "IconPixmap") == 0) return pixmap(look.image);
    if (std::strcmp(name, "OverlayIconPixmap") == 0 || std::strcmp(name, "AttentionIconPixmap") == 0)
      return empty_pixmap();
    if (std::strcmp(name, "IconName") == 0 || std::strcmp(name, "OverlayIconName") == 0 ||
        std::strcmp(name, "AttentionIconName") == 0 || std::strcmp(name, "AttentionMovieName") == 0 ||
        std::strcmp(name, "IconThemePath") == 0)
      return g_variant_new_string("");
    // The tuple holds icon name, icon pixmap, title and description; tooltip_ is sent as the title
    // and the rest is left empty.
    if (std::strcmp(name, "ToolTip") == 0)
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmap(), self->tooltip_.c_str(), "");
    if (std::strcmp(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (std::strcmp(name, "Menu") == 0) return g_variant_new_object_path(menu_path);
    // Reached only for a property name none of the branches above handles.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
    return nullptr;
  }

  // A reference handed over by create_status_notifier_item; the destructor releases it.
  GDBusConnection* bus_;
  TrayIconLook look_;
  TrayHandlers handlers_;
  std::string tooltip_;
  std::string name_;
  std::string watcher_owner_;
  std::unique_ptr<DbusMenu> menu_;
  // Zero means not registered or not watching, which the destructor checks before undoing either
  // step.
  guint registration_ = 0;
  guint watch_ = 0;
  bool owns_name_ = false;
};

// A failed call counts as no owner, so an unreachable bus daemon reads the same as no watcher.
bool has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

std::unique_ptr<TrayIcon> create_status_notifier_item(const TrayIconLook& look, TrayHandlers handlers,
                                                      std::string& error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    error = "no session bus: " + error_text(failure);
    return nullptr;
  }
  // Checked before the item is built, so no object or bus name is claimed when no watcher would
  // show the item.
  if (!has_owner(bus, watcher_name)) {
    g_object_unref(bus);
    error = "no StatusNotifierWatcher on the session bus";
    return nullptr;
  }
  auto item = std::make_unique<StatusNotifierItem>(bus, look, std::move(handlers));
  // On failure the unique_ptr destroys the item, and its destructor undoes whatever start had
  // finished, including the bus reference.
  if (!item->start(error)) return nullptr;
  return item;
}

}  // namespace qb::platform
