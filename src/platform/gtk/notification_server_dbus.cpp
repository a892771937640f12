// org.freedesktop.Notifications over GDBus. Every call is asynchronous with a
// timeout, so a missing or stuck server never holds up the main loop. The
// server's capabilities are asked before each notification: whether it reads
// body markup decides whether the body is escaped, and a server that was
// replaced meanwhile is asked afresh.
#include <gio/gio.h>

#include <memory>
#include <utility>

#include "base/markup.h"
#include "platform/notification_server.h"

namespace qb {
namespace {

// The service name, object path and interface of the desktop notification service on the session
// bus.
constexpr const char* bus_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface_name = "org.freedesktop.Notifications";
// GDBus call timeouts in milliseconds; a call that runs past them finishes with an error.
constexpr int capabilities_timeout_ms = 3000;
constexpr int notify_timeout_ms = 5000;
// An expire timeout of -1 leaves how long a notification stays to the server.
constexpr gint32 server_default_expiry = -1;

// Held by the server object and by every call in flight. Calls may outlive the server object and
// check closed before answering.
struct Shared {
  NotificationServerOptions options;
  // One cancellable shared by all calls; cancelling it ends every pending bus request at once.
  GCancellable* cancellable = g_cancellable_new();
  bool closed = false;  // the owner is gone: answer nobody

  ~Shared() { g_object_unref(cancellable); }
};

// For example, "Notify" with an error message of "Timeout" gives "notification server: Notify:
// Timeout". A null error gives "unknown error".
std::string error_text(const char* what, const GError* error) {
  return std::string("notification server: ") + what + ": " + (error ? error->message : "unknown error");
}

// One request in flight: what it needs, kept alive by the state it points to.
template <typename Answer>
struct Call {
  std::shared_ptr<Shared> shared;
  std::function<void(Answer)> done;
  ServerNotification notification;
  // Owned reference from g_bus_get_finish, released when the call is freed; it stays null if
  // getting the bus failed.
  GDBusConnection* connection = nullptr;

  ~Call() {
    if (connection) g_object_unref(connection);
  }
  bool abandoned() const { return shared->closed; }
};

using ShowCall = Call<ShownNotification>;
using AvailableCall = Call<bool>;

// The session bus, then `next` with the connection (null with the error).
template <typename C>
void with_bus(C* call, void (*next)(C*, const GError*)) {
  struct Step {
    C* call;
    void (*next)(C*, const GError*);
  };
  g_bus_get(
      G_BUS_TYPE_SESSION, call->shared->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Step> step(static_cast<Step*>(data));
        GError* error = nullptr;
        // Set even on failure, when it is null, so next can test connection. The error is freed
        // once next returns, so next must not keep it.
        step->call->connection = g_bus_get_finish(result, &error);
        step->next(step->call, error);
        if (error) g_error_free(error);
      },
      new Step{call, next});
}

void ask_capabilities(GDBusConnection* connection, GCancellable* cancellable, GAsyncReadyCallback callback,
                      gpointer data) {
  g_dbus_connection_call(connection, bus_name, object_path, interface_name, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, capabilities_timeout_ms, cancellable, callback,
                         data);
}

// A server advertising the "body-markup" capability interprets the body as markup.
bool reads_body_markup(GVariant* reply) {
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  bool markup = false;
  const char* capability = nullptr;
  while (g_variant_iter_loop(iter, "&s", &capability)) {
    if (g_strcmp0(capability, "body-markup") == 0) markup = true;
  }
  g_variant_iter_free(iter);
  return markup;
}

// Builds the hints: suppress-sound for silent notifications, desktop-entry when one is set, and
// image-data when the icon is consistent. A mismatched or empty icon is left out without any
// error.
GVariant* hints_for(const ServerNotification& notification, const NotificationServerOptions& options) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (notification.silent) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  if (!options.desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options.desktop_entry.c_str()));
  const auto& image = options.icon_image;
  if (image && image->width > 0 && image->height > 0 &&
      image->pixels.size() == std::size_t{image->width} * image->height * 4) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image->pixels.data(), image->pixels.size(), 1);
    // The fields are width, height, rowstride, has-alpha, bits per sample, channels and the bytes.
    // A 32×32 icon gives a rowstride of 128 over 4096 bytes.
    g_variant_builder_add(
        &hints, "{sv}", "image-data",
        g_variant_new("(iiibii@ay)", static_cast<gint32>(image->width), static_cast<gint32>(image->height),
                      static_cast<gint32>(image->width * 4), TRUE, 8, 4, bytes));
  }
  // Returns a floating variant, which the "@a{sv}" slot in the Notify parameters takes over.
  return g_variant_builder_end(&hints);
}

void finish_show(ShowCall* call, ShownNotification answer) {
  // Owns and frees the call on every path. done runs only while the server object still exists.
  std::unique_ptr<ShowCall> owned(call);
  if (!owned->abandoned()) owned->done(std::move(answer));
}

void send_notify(ShowCall* call, bool markup) {
  const ServerNotification& n = call->notification;
  const NotificationServerOptions& options = call->shared->options;
  // Where the server reads markup, plain text must never reach it unescaped.
  std::string body = markup ? escape_body_markup(n.body) : n.body;
  // Arguments in order: app name, id to replace, app icon, summary, body, an empty action list,
  // hints, and the expiry. The floating variant is consumed by the call.
  GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", options.app_name.c_str(), n.replaces_id,
                                       options.app_icon.c_str(), n.title.c_str(), body.c_str(),
                                       g_variant_new_strv(nullptr, 0), hints_for(n, options), server_default_expiry);
  g_dbus_connection_call(
      call->connection, bus_name, object_path, interface_name, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, call->shared->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<ShowCall*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // On failure, answer keeps its default id and carries the error text.
        ShownNotification answer;
        if (reply) {
          g_variant_get(reply, "(u)", &answer.id);
          g_variant_unref(reply);
        } else {
          answer.error = error_text("Notify", error);
          g_error_free(error);
        }
        finish_show(call, std::move(answer));
      },
      call);
}

class DbusDesktopNotifications : public NotificationServer {
 public:
  explicit DbusDesktopNotifications(NotificationServerOptions options) : shared_(std::make_shared<Shared>()) {
    // Shared is created first; the options are moved in afterwards.
    shared_->options = std::move(options);
  }
  ~DbusDesktopNotifications() override {
    // closed is set before cancelling, so callbacks that complete with a cancellation error answer
    // nobody but still free their calls.
    shared_->closed = true;
    g_cancellable_cancel(shared_->cancellable);
  }

  // Runs in three asynchronous steps: the session bus, then GetCapabilities, then Notify. Each
  // path ends in finish_show, which frees the call.
  void show(const ServerNotification& notification, std::function<void(ShownNotification)> done) override {
    auto* call = new ShowCall{shared_, std::move(done), notification};
    with_bus<ShowCall>(call, [](ShowCall* call, const GError* error) {
      // With no bus, the answer is id 0 with the bus error.
      if (!call->connection) return finish_show(call, {0, error_text("session bus", error)});
      ask_capabilities(
          call->connection, call->shared->cancellable,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<ShowCall*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
              ShownNotification answer{0, error_text("GetCapabilities", error)};
              g_error_free(error);
              return finish_show(call, std::move(answer));
            }
            bool markup = reads_body_markup(reply);
            g_variant_unref(reply);
            // A server object destroyed between the two calls ends the call here, without sending
            // Notify.
            if (call->abandoned()) return finish_show(call, {});
            send_notify(call, markup);
          },
          call);
    });
  }

  // Availability means GetCapabilities answered: no bus, a timeout or any error reports false.
  void is_available(std::function<void(bool)> done) override {
    auto* call = new AvailableCall{shared_, std::move(done), {}};
    with_bus<AvailableCall>(call, [](AvailableCall* call, const GError*) {
      if (!call->connection) {
        std::unique_ptr<AvailableCall> owned(call);
        if (!owned->abandoned()) owned->done(false);
        return;
      }
      ask_capabilities(
          call->connection, call->shared->cancellable,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            // Owns the call from here, so it is freed whether or not anyone is answered.
            std::unique_ptr<AvailableCall> call(static_cast<AvailableCall*>(data));
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply) g_variant_unref(reply);
            if (!call->abandoned()) call->done(reply != nullptr);
          },
          call);
    });
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<NotificationServer> make_session_notification_server(NotificationServerOptions options) {
  return std::make_unique<DbusDesktopNotifications>(std::move(options));
}

}  // namespace qb
