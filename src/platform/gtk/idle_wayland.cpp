// The compositor tells only when the seat has gone `timeout_ms` without input
// (idled) and when input comes again (resumed), not a running count. So while
// idled, the seat has been idle for the timeout plus the time since that
// event; otherwise for less than the timeout, which counts as 0. The timeout
// is short so that the count is close. A notification counts from when it is
// made: the seat's idle time before the first question is not seen.
#include "idle_wayland.h"

#include <glib-unix.h>
#include <poll.h>
#include <wayland-client.h>

#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace qb::platform {

struct WaylandIdle::Protocol {
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* notifier = nullptr;
  org_kde_kwin_idle* kde_idle = nullptr;
  ext_idle_notification_v1* notification = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout = nullptr;
  std::optional<gint64> idled_at;  // monotonic time of the last idled event that no resumed followed

  ~Protocol() {
    if (notification) ext_idle_notification_v1_destroy(notification);
    if (kde_timeout) org_kde_kwin_idle_timeout_release(kde_timeout);
    if (notifier) ext_idle_notifier_v1_destroy(notifier);
    if (kde_idle) org_kde_kwin_idle_destroy(kde_idle);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
  }
};

namespace {

using Protocol = WaylandIdle::Protocol;

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface) {
  return static_cast<T*>(wl_registry_bind(registry, name, &interface, 1));
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* p = static_cast<Protocol*>(data);
  if (!p->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    p->seat = bind<wl_seat>(registry, name, wl_seat_interface);
  } else if (!p->notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    p->notifier = bind<ext_idle_notifier_v1>(registry, name, ext_idle_notifier_v1_interface);
  } else if (!p->kde_idle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    p->kde_idle = bind<org_kde_kwin_idle>(registry, name, org_kde_kwin_idle_interface);
  }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

void on_seat_capabilities(void*, wl_seat*, std::uint32_t) {}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {on_seat_capabilities, on_seat_name};

void idled(Protocol* p) { p->idled_at = g_get_monotonic_time(); }
void resumed(Protocol* p) { p->idled_at.reset(); }

const ext_idle_notification_v1_listener notification_listener = {
    [](void* data, ext_idle_notification_v1*) { idled(static_cast<Protocol*>(data)); },
    [](void* data, ext_idle_notification_v1*) { resumed(static_cast<Protocol*>(data)); },
};
const org_kde_kwin_idle_timeout_listener kde_timeout_listener = {
    [](void* data, org_kde_kwin_idle_timeout*) { idled(static_cast<Protocol*>(data)); },
    [](void* data, org_kde_kwin_idle_timeout*) { resumed(static_cast<Protocol*>(data)); },
};

}  // namespace

std::unique_ptr<WaylandIdle> WaylandIdle::connect(const char* display_name) {
  wl_display* display = wl_display_connect(display_name);
  if (!display) return nullptr;
  std::unique_ptr<WaylandIdle> idle(new WaylandIdle(display));
  if (!idle->start()) return nullptr;
  return idle;
}

WaylandIdle::WaylandIdle(wl_display* display) : display_(display), protocol_(std::make_unique<Protocol>()) {}

WaylandIdle::~WaylandIdle() {
  if (watch_) g_source_remove(watch_);
  protocol_.reset();
  wl_display_disconnect(display_);
}

bool WaylandIdle::start() {
  Protocol& p = *protocol_;
  p.registry = wl_display_get_registry(display_);
  wl_registry_add_listener(p.registry, &registry_listener, &p);
  // The connection is this object's alone, so waiting here holds up nobody else's reading.
  if (wl_display_roundtrip(display_) < 0 || !p.seat || (!p.notifier && !p.kde_idle)) return false;
  wl_seat_add_listener(p.seat, &seat_listener, &p);
  if (p.notifier) {
    p.notification = ext_idle_notifier_v1_get_idle_notification(p.notifier, timeout_ms, p.seat);
    ext_idle_notification_v1_add_listener(p.notification, &notification_listener, &p);
  } else {
    p.kde_timeout = org_kde_kwin_idle_get_idle_timeout(p.kde_idle, p.seat, timeout_ms);
    org_kde_kwin_idle_timeout_add_listener(p.kde_timeout, &kde_timeout_listener, &p);
  }
  if (wl_display_flush(display_) < 0) return false;
  watch_ = g_unix_fd_add(wl_display_get_fd(display_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         &WaylandIdle::on_readable, this);
  return true;
}

gboolean WaylandIdle::on_readable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<WaylandIdle*>(data);
  self->pump();
  return self->lost_ ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void WaylandIdle::pump() {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return lose();
  }
  pollfd ready = {wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&ready, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) return lose();
  } else {
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0) lose();
}

void WaylandIdle::lose() {
  lost_ = true;
  if (watch_) g_source_remove(watch_);  // also from within on_readable: a source may go while it runs
  watch_ = 0;
}

std::optional<double> WaylandIdle::seconds() {
  if (!lost_) pump();
  if (lost_) return std::nullopt;
  const std::optional<gint64>& idled_at = protocol_->idled_at;
  if (!idled_at) return 0.0;
  return timeout_ms / 1000.0 + static_cast<double>(g_get_monotonic_time() - *idled_at) / G_USEC_PER_SEC;
}

}  // namespace qb::platform
