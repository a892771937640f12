// An idle monitor of the test's own, on its own connection and its own thread
// as a desktop's runs in a process of its own: GNOME's idle monitor or the
// freedesktop screen saver, answering each question the way it is told.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test_support {

class FakeIdleMonitor {
 public:
  enum class Kind { mutter, screen_saver };
  // late: the answer comes `late_ms` after the question.
  enum class Way { answer, refuse, late };
  static constexpr int late_ms = 1500;

  FakeIdleMonitor(Kind kind, Way way, std::uint64_t idle_ms) : kind_(kind), way_(way), idle_ms_(idle_ms) {
    std::mutex ready_mutex;
    std::unique_lock lock(ready_mutex);
    bool ready = false;
    std::condition_variable cv;
    thread_ = std::thread([&] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      start();
      {
        std::lock_guard done(ready_mutex);
        ready = true;
      }
      cv.notify_one();
      g_main_loop_run(loop_);
      // Questions still waiting get their answer before the monitor goes.
      for (GDBusMethodInvocation* invocation : late_) answer(invocation);
      if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
      if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    cv.wait(lock, [&] { return ready; });
  }

  ~FakeIdleMonitor() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  FakeIdleMonitor(const FakeIdleMonitor&) = delete;
  FakeIdleMonitor& operator=(const FakeIdleMonitor&) = delete;

  bool owns_name() const { return owns_name_; }
  int calls() const { return calls_; }

 private:
  void start() {
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus_ = g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
    g_free(address);
    if (!bus_) return;
    bool mutter = kind_ == Kind::mutter;
    std::string xml = std::string("<node><interface name='") + interface() + "'><method name='" +
                      (mutter ? "GetIdletime" : "GetSessionIdleTime") + "'><arg type='" + (mutter ? "t" : "u") +
                      "' direction='out'/></method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeIdleMonitor::on_method, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        bus_, mutter ? "/org/gnome/Mutter/IdleMonitor/Core" : "/org/freedesktop/ScreenSaver", info->interfaces[0],
        &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", interface(), 4u /* do not queue */),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 outcome = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &outcome);
      g_variant_unref(reply);
    }
    owns_name_ = outcome == 1;
  }

  // The bus name is the interface's name for both.
  const char* interface() const {
    return kind_ == Kind::mutter ? "org.gnome.Mutter.IdleMonitor" : "org.freedesktop.ScreenSaver";
  }

  void answer(GDBusMethodInvocation* invocation) const {
    GVariant* value = kind_ == Kind::mutter ? g_variant_new("(t)", guint64{idle_ms_})
                                            : g_variant_new("(u)", static_cast<guint32>(idle_ms_));
    g_dbus_method_invocation_return_value(invocation, value);
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeIdleMonitor*>(data);
    ++self->calls_;
    switch (self->way_) {
      case Way::answer: return self->answer(invocation);
      case Way::refuse:
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Idle.Refused", "not telling");
      case Way::late: break;
    }
    self->late_.push_back(invocation);
    GSource* timer = g_timeout_source_new(late_ms);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<FakeIdleMonitor*>(data);
          if (!self->late_.empty()) {
            self->answer(self->late_.front());
            self->late_.erase(self->late_.begin());
          }
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
    g_source_attach(timer, self->context_);
    g_source_unref(timer);
  }

  Kind kind_;
  Way way_;
  std::uint64_t idle_ms_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::atomic<int> calls_ = 0;
  std::vector<GDBusMethodInvocation*> late_;  // questions whose answer is still to come
};

}  // namespace qb::test_support
