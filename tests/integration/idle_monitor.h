// An idle monitor of the test's own on a bus thread of its own: GNOME's idle
// monitor or the freedesktop screen saver, answering each question the way it
// is told.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bus_thread.h"

namespace qb::test_support {

class FakeIdleMonitor {
 public:
  enum class Kind { mutter, screen_saver };
  // late: the answer comes `late_ms` after the question.
  enum class Way { answer, refuse, late };
  static constexpr int late_ms = 1500;

  FakeIdleMonitor(Kind kind, Way way, std::uint64_t idle_ms)
      : kind_(kind),
        way_(way),
        idle_ms_(idle_ms),
        thread_([this](GDBusConnection* bus) { start(bus); }, [this] { stop(); }) {}
  FakeIdleMonitor(const FakeIdleMonitor&) = delete;
  FakeIdleMonitor& operator=(const FakeIdleMonitor&) = delete;

  bool owns_name() const { return owns_name_; }
  int calls() const { return calls_; }

 private:
  void start(GDBusConnection* bus) {
    bus_ = bus;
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
    owns_name_ = own_name(bus_, interface());
  }

  // Questions still waiting get their answer before the monitor goes.
  void stop() {
    for (GDBusMethodInvocation* invocation : late_) answer(invocation);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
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
    g_source_attach(timer, g_main_context_get_thread_default());
    g_source_unref(timer);
  }

  Kind kind_;
  Way way_;
  std::uint64_t idle_ms_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owns_name_ = false;
  std::atomic<int> calls_ = 0;
  std::vector<GDBusMethodInvocation*> late_;  // questions whose answer is still to come
  BusThread thread_;                          // last: it starts the monitor, whose state comes before it
};

}  // namespace qb::test_support
