// A service of the test's own on a session bus connection, thread and main
// context of its own, as a desktop's services run in processes of their own:
// the program's calls to it may wait on their answer.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qb::test_support {

class BusThread {
 public:
  // `start` runs on the new thread once its connection is made (null when it could not be) and
  // before the constructor returns; `stop` runs there before the connection closes.
  BusThread(std::function<void(GDBusConnection*)> start, std::function<void()> stop) {
    std::mutex ready_mutex;
    std::unique_lock lock(ready_mutex);
    bool ready = false;
    std::condition_variable cv;
    thread_ = std::thread([&, start = std::move(start), stop = std::move(stop)] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      GDBusConnection* bus =
          g_dbus_connection_new_for_address_sync(address,
                                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                 nullptr, nullptr, nullptr);
      g_free(address);
      start(bus);
      {
        std::lock_guard done(ready_mutex);
        ready = true;
      }
      cv.notify_one();
      g_main_loop_run(loop_);
      stop();
      if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    cv.wait(lock, [&] { return ready; });
  }

  ~BusThread() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  BusThread(const BusThread&) = delete;
  BusThread& operator=(const BusThread&) = delete;

  GMainContext* context() const { return context_; }

 private:
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// Whether the connection now owns `name` (asked not to queue for it).
inline bool own_name(GDBusConnection* bus, const std::string& name) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  guint32 outcome = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
  }
  return outcome == 1;
}

}  // namespace qb::test_support
