// A launcher of the test's own on a Wayland compositor: it maps a small window, and for each line
// "token" on standard input asks the compositor for an activation token (xdg-activation-v1) as a
// launcher does when it starts a program, and prints it on a line of its own. It ends at the end
// of its input.
//
//   qb_wayland_launcher [APP_ID]   (the app id the tokens name; default "sorvanehold")
//
// The window has the app id "qb-launcher" and takes the focus when it maps, so that another
// window that comes to the front afterwards had to take it from the launcher.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The buffer's size in pixels. At 4 bytes a pixel, a row is 960 bytes and the whole buffer is
// 115200 bytes.
constexpr int width = 240;
constexpr int height = 120;

// One state record for the program, passed as the user-data pointer to every listener.
// registry_global fills the globals, surface_configure sets configured, the keyboard events set
// the focus serial, and token_done fills the token that request_token reads.
struct Launcher {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  xdg_wm_base* wm_base = nullptr;
  xdg_activation_v1* activation = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* shell_surface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  bool configured = false;
  // The serial of the keyboard's last entry into the window: the event a token names.
  std::uint32_t focus_serial = 0;
  // Tells whether any keyboard event has arrived yet, so that request_token attaches a serial only
  // when one was really received.
  bool has_focus_serial = false;
  std::string token;
  // Set by token_done. request_token clears it and token before each request, so an earlier line's
  // token is never returned again.
  bool token_done = false;
};

// The keymap's descriptor is handed to the client, which never reads it, so it is closed to keep
// each keymap event from leaking a descriptor.
void keyboard_keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }
void keyboard_enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
  auto* self = static_cast<Launcher*>(data);
  self->focus_serial = serial;
  self->has_focus_serial = true;
}
void keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// A key press also carries a serial; keeping the latest one makes the token name the most recent
// input the launcher received.
void keyboard_key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t) {
  auto* self = static_cast<Launcher*>(data);
  self->focus_serial = serial;
  self->has_focus_serial = true;
}
void keyboard_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}
void keyboard_repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
// The listener is filled by position, so the entries must follow the protocol's event order. Each
// slot has a function, so no event is dispatched to a null pointer.
const wl_keyboard_listener keyboard_listener = {keyboard_keymap, keyboard_enter,     keyboard_leave,
                                                keyboard_key,    keyboard_modifiers, keyboard_repeat};

// The keyboard is fetched once only, even if the compositor sends capabilities again.
void seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto* self = static_cast<Launcher*>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->keyboard == nullptr) {
    self->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard, &keyboard_listener, self);
  }
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// Answers the compositor's liveness check; a client that never answers may be treated as
// unresponsive.
void wm_base_ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wm_base_listener = {wm_base_ping};

// Binds fixed versions and ignores the advertised version. Only the first seat is kept, and each
// of the five interfaces is bound when it is announced.
void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* self = static_cast<Launcher*>(data);
  const std::string which = interface;
  if (which == wl_compositor_interface.name) {
    self->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    self->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_seat_interface.name && self->seat == nullptr) {
    self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(self->seat, &seat_listener, self);
  } else if (which == xdg_wm_base_interface.name) {
    self->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(self->wm_base, &wm_base_listener, self);
  } else if (which == xdg_activation_v1_interface.name) {
    self->activation =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}
void registry_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {registry_global, registry_global_remove};

// The configure must be acknowledged before a buffer may be attached. The flag ends main's wait
// loop.
void surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Launcher*>(data)->configured = true;
}
const xdg_surface_listener surface_listener = {surface_configure};

void toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void toplevel_close(void*, xdg_toplevel*) {}
void toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, toplevel_bounds,
                                                 toplevel_capabilities};

// The token text is copied into the record, so it stays valid after the callback returns.
void token_done(void* data, xdg_activation_token_v1*, const char* token) {
  auto* self = static_cast<Launcher*>(data);
  self->token = token;
  self->token_done = true;
}
const xdg_activation_token_v1_listener token_listener = {token_done};

// A buffer of one colour, so that the compositor has something to map.
wl_buffer* solid_buffer(wl_shm* shm) {
  const int stride = width * 4;
  const int size = stride * height;
  // An anonymous in-memory file holds the pixels. MFD_CLOEXEC keeps it from passing to programs
  // started from here.
  int fd = memfd_create("qb-launcher", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  // The mapping is used only to fill the pixels and is unmapped at once. The compositor reads the
  // pixels through the descriptor, not through this mapping.
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* words = static_cast<std::uint32_t*>(pixels);
  // Each XRGB8888 pixel is one 32-bit word, so every pixel gets the same word.
  for (int i = 0; i < width * height; ++i) words[i] = 0xff3a6ea5;
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // Destroying the pool and closing the descriptor right after the buffer is made leaves the
  // buffer usable, because the server keeps its own copy of the memory.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// Dispatches what the compositor sent, waiting up to timeout_ms for something to arrive.
bool pump(wl_display* display, int timeout_ms) {
  while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
  // Sends any queued requests, such as a token commit, before waiting, so the compositor has
  // something to answer.
  wl_display_flush(display);
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  // A read prepared with prepare_read must end in either read_events or cancel_read. A timeout is
  // not a failure: the function returns false only when reading or dispatching fails.
  if (poll(&fd, 1, timeout_ms) > 0) {
    if (wl_display_read_events(display) != 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

// Builds, commits and destroys one activation token and returns its text. It waits at most 100
// rounds of 100 ms, about ten seconds, and returns an empty string if the done event never came or
// the connection failed.
std::string request_token(Launcher& self, const char* app_id) {
  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(self.activation);
  self.token.clear();
  self.token_done = false;
  xdg_activation_token_v1_add_listener(token, &token_listener, &self);
  xdg_activation_token_v1_set_app_id(token, app_id);
  xdg_activation_token_v1_set_surface(token, self.surface);
  if (self.has_focus_serial) xdg_activation_token_v1_set_serial(token, self.focus_serial, self.seat);
  xdg_activation_token_v1_commit(token);
  // Each pump call dispatches whatever arrived, so token_done can set token_done in any round and
  // stop the loop.
  for (int i = 0; i < 100 && !self.token_done; ++i) {
    if (!pump(self.display, 100)) break;
  }
  xdg_activation_token_v1_destroy(token);
  return self.token_done ? self.token : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument, if given, is the app id the tokens name.
  const char* app_id = argc > 1 ? argv[1] : "sorvanehold";
  Launcher self;
  self.display = wl_display_connect(nullptr);
  if (self.display == nullptr) {
    std::fprintf(stderr, "qb_wayland_launcher: no Wayland display (WAYLAND_DISPLAY)\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(self.display);
  wl_registry_add_listener(registry, &registry_listener, &self);
  // The first roundtrip delivers the globals and binds them. The second delivers events from the
  // newly bound objects, such as the seat's capabilities, which bind the keyboard.
  wl_display_roundtrip(self.display);
  wl_display_roundtrip(self.display);
  if (self.compositor == nullptr || self.shm == nullptr || self.wm_base == nullptr) {
    std::fprintf(stderr, "qb_wayland_launcher: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  // Checked apart from the other globals so that the message names the protocol that is missing.
  if (self.activation == nullptr) {
    std::fprintf(stderr, "qb_wayland_launcher: the compositor offers no xdg_activation_v1\n");
    return 1;
  }

  self.surface = wl_compositor_create_surface(self.compositor);
  self.shell_surface = xdg_wm_base_get_xdg_surface(self.wm_base, self.surface);
  xdg_surface_add_listener(self.shell_surface, &surface_listener, &self);
  self.toplevel = xdg_surface_get_toplevel(self.shell_surface);
  xdg_toplevel_add_listener(self.toplevel, &toplevel_listener, &self);
  xdg_toplevel_set_title(self.toplevel, "qb-launcher");
  xdg_toplevel_set_app_id(self.toplevel, "qb-launcher");
  // A first commit without a buffer asks the compositor for the initial configure; a buffer may
  // not be attached before it arrives.
  wl_surface_commit(self.surface);
  while (!self.configured) {
    if (wl_display_dispatch(self.display) < 0) return 1;
  }
  wl_buffer* buffer = solid_buffer(self.shm);
  if (buffer == nullptr) {
    std::fprintf(stderr, "qb_wayland_launcher: no shared-memory buffer\n");
    return 1;
  }
  // Attaching, damaging and committing the whole buffer is what maps the window.
  wl_surface_attach(self.surface, buffer, 0, 0);
  wl_surface_damage(self.surface, 0, 0, width, height);
  wl_surface_commit(self.surface);
  // The roundtrip makes sure the compositor has processed the mapping before "ready" is printed.
  wl_display_roundtrip(self.display);
  std::printf("ready\n");
  std::fflush(stdout);

  // Lines on standard input while the compositor's events keep coming.
  std::string pending;
  for (;;) {
    // Waits on standard input and the display together, so compositor events such as pings are
    // still handled while no line is pending.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(self.display), POLLIN, 0}};
    wl_display_flush(self.display);
    if (poll(fds, 2, -1) < 0) return 1;
    // A display error or hangup ends the program with status 1. Standard input reaching its end
    // ends it with status 0.
    if ((fds[1].revents & POLLIN) != 0 && wl_display_dispatch(self.display) < 0) return 1;
    if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) return 1;
    // POLLHUP is handled as readable so that the end of the input reaches read, which then returns
    // 0.
    if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    char chunk[256];
    ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    // Only complete lines are handled; a partial line waits in pending. For example, reads of
    // "tok" and then "en\n" give one line "token". Any other line, including "token\r", is
    // skipped.
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line != "token") continue;
      std::string token = request_token(self, app_id);
      // "-" marks a request that produced no token, so every "token" line gets exactly one answer
      // line.
      std::printf("%s\n", token.empty() ? "-" : token.c_str());
      std::fflush(stdout);
    }
  }
  wl_buffer_destroy(buffer);
  wl_display_disconnect(self.display);
  return 0;
}
