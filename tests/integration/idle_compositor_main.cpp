// A compositor of the test's own for the idle protocols: a seat and the idle
// notifiers, nothing to show. Its seat has input whenever the process gets
// SIGUSR1. Prints "ready" once clients can connect.
// Usage: qb_idle_compositor SOCKET ext|kde|both|none
//   both: offers both protocols, but only ext-idle-notify-v1's notifications ever go idle;
//   none: a seat and no idle protocol.
#include <wayland-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "ext-idle-notify-v1-server-protocol.h"
#include "kde-idle-server-protocol.h"

namespace {

// One per notification a client made; kde selects which protocol's events are sent, and idle
// records that the idle event went out, so that input sends resumed only after it.
struct Notification {
  wl_resource* resource = nullptr;
  bool kde = false;
  std::uint32_t timeout_ms = 0;
  wl_event_source* timer = nullptr;
  bool idle = false;
};

// A std::list keeps each Notification at a fixed address, so the pointer given to its timer stays
// valid while other entries are added or removed.
std::list<Notification> notifications;
bool kde_goes_idle = true;

void arm(Notification& n) {
  if (n.kde && !kde_goes_idle) return;
  // A timeout of 0 is armed as 1 ms because a timer updated with 0 is disarmed; kde notifications
  // are never armed unless kde_goes_idle is set.
  wl_event_source_timer_update(n.timer, n.timeout_ms ? static_cast<int>(n.timeout_ms) : 1);
}

int on_timeout(void* data) {
  auto* n = static_cast<Notification*>(data);
  // The timer is one-shot; it is armed again only by input.
  if (n->idle) return 0;
  n->idle = true;
  if (n->kde) {
    org_kde_kwin_idle_timeout_send_idle(n->resource);
  } else {
    ext_idle_notification_v1_send_idled(n->resource);
  }
  return 0;
}

// Runs on SIGUSR1: each notification that went idle is sent resumed and cleared, then every
// notification, idle or not, restarts its timeout.
int on_input(int, void*) {
  for (Notification& n : notifications) {
    if (n.idle) {
      if (n.kde) {
        org_kde_kwin_idle_timeout_send_resumed(n.resource);
      } else {
        ext_idle_notification_v1_send_resumed(n.resource);
      }
      n.idle = false;
    }
    arm(n);
  }
  return 0;
}

// The resource's destroy callback removes the entry and its timer, so on_timeout never runs for a
// notification that is gone.
void forget(wl_resource* resource) {
  notifications.remove_if([&](Notification& n) {
    if (n.resource != resource) return false;
    wl_event_source_remove(n.timer);
    return true;
  });
}

void destroy_resource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void add_notification(wl_client* client, const wl_interface* interface, const void* implementation, std::uint32_t id,
                      std::uint32_t timeout_ms, bool kde) {
  wl_resource* resource = wl_resource_create(client, interface, 1, id);
  if (!resource) return wl_client_post_no_memory(client);
  Notification& n = notifications.emplace_back();
  n.resource = resource;
  n.kde = kde;
  n.timeout_ms = timeout_ms;
  n.timer = wl_event_loop_add_timer(wl_display_get_event_loop(wl_client_get_display(client)), on_timeout, &n);
  // No user data is set; forget finds the entry by comparing resource pointers.
  wl_resource_set_implementation(resource, implementation, nullptr, forget);
  arm(n);
}

const struct ext_idle_notification_v1_interface notification_implementation = {destroy_resource};
const struct org_kde_kwin_idle_timeout_interface kde_timeout_implementation = {destroy_resource,
                                                                               [](wl_client*, wl_resource*) {}};

const struct ext_idle_notifier_v1_interface notifier_implementation = {
    destroy_resource, [](wl_client* client, wl_resource*, std::uint32_t id, std::uint32_t timeout_ms, wl_resource*) {
      add_notification(client, &ext_idle_notification_v1_interface, &notification_implementation, id, timeout_ms,
                       false);
    }};
const struct org_kde_kwin_idle_interface kde_idle_implementation = {
    [](wl_client* client, wl_resource*, std::uint32_t id, wl_resource*, std::uint32_t timeout_ms) {
      add_notification(client, &org_kde_kwin_idle_timeout_interface, &kde_timeout_implementation, id, timeout_ms, true);
    }};

// The seat has no pointer, keyboard or touch to give.
const struct wl_seat_interface seat_implementation = {[](wl_client*, wl_resource*, std::uint32_t) {},
                                                      [](wl_client*, wl_resource*, std::uint32_t) {},
                                                      [](wl_client*, wl_resource*, std::uint32_t) {}, destroy_resource};

struct Global {
  const wl_interface* interface;
  const void* implementation;
};
const Global seat = {&wl_seat_interface, &seat_implementation};
const Global notifier = {&ext_idle_notifier_v1_interface, &notifier_implementation};
const Global kde_idle = {&org_kde_kwin_idle_interface, &kde_idle_implementation};

void bind(wl_client* client, void* data, std::uint32_t, std::uint32_t id) {
  const auto* global = static_cast<const Global*>(data);
  wl_resource* resource = wl_resource_create(client, global->interface, 1, id);
  if (!resource) return wl_client_post_no_memory(client);
  // No destroy callback: the resources bound to globals are not tracked.
  wl_resource_set_implementation(resource, global->implementation, nullptr, nullptr);
}

void offer(wl_display* display, const Global& global) {
  // wl_global_create takes non-const user data; bind only reads through it.
  wl_global_create(display, global.interface, 1, const_cast<Global*>(&global), bind);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[2] : "";
  if (mode != "ext" && mode != "kde" && mode != "both" && mode != "none") {
    std::fprintf(stderr, "usage: qb_idle_compositor SOCKET ext|kde|both|none\n");
    return 2;
  }
  // Only "kde" mode lets kde timeouts go idle; in "both" they are offered but never armed.
  kde_goes_idle = mode == "kde";
  wl_display* display = wl_display_create();
  // The socket name is resolved by libwayland against XDG_RUNTIME_DIR.
  if (wl_display_add_socket(display, argv[1]) != 0) {
    std::perror("qb_idle_compositor: the socket");
    return 1;
  }
  offer(display, seat);
  if (mode == "ext" || mode == "both") offer(display, notifier);
  if (mode == "kde" || mode == "both") offer(display, kde_idle);
  wl_event_loop* loop = wl_display_get_event_loop(display);
  // Signals are delivered through the event loop, so on_input and quit run inside the loop rather
  // than in a signal handler.
  wl_event_loop_add_signal(loop, SIGUSR1, on_input, nullptr);
  auto quit = [](int, void* display) {
    wl_display_terminate(static_cast<wl_display*>(display));
    return 0;
  };
  wl_event_loop_add_signal(loop, SIGTERM, quit, display);
  // "ready" is printed only after the socket and the globals exist, and it is flushed so that a
  // reader on a pipe sees it at once.
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display);
  // Destroying the clients runs forget for each of their notifications, which removes the timers
  // before the display and its loop are destroyed.
  wl_display_destroy_clients(display);
  wl_display_destroy(display);
  return 0;
}
