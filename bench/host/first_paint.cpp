// Watches the X display from outside for the first paint of a window's real
// content: a top-level window with the given title showing at least MIN
// pixels of one colour. Prints "painted <unix ns>", or "none" after the time
// limit. Usage: qb_bench_first_paint TITLE R,G,B [MIN_PIXELS] [LIMIT_S]
// TITLE may be "window:ID" for a window already known, whose title may change
// meanwhile (the host's carries its unread count).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string title_of(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// The viewable window with that title, searched two levels deep (a window
// manager may have put a frame around it).
Window find_window(Display* display, Window parent, const std::string& title, int depth) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (title_of(display, children[i]) == title)
      found = children[i];
    else if (depth > 0)
      found = find_window(display, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

int count_colour(Display* display, Window window, unsigned r, unsigned g, unsigned b) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int matches = 0;
  // Every other pixel both ways is plenty for a button-sized area.
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      unsigned long pixel = XGetPixel(image, x, y);
      unsigned pr = (pixel & image->red_mask) >> 16, pg = (pixel & image->green_mask) >> 8,
               pb = pixel & image->blue_mask;
      if (pr == r && pg == g && pb == b) ++matches;
    }
  }
  XDestroyImage(image);
  return matches;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TITLE|window:ID R,G,B [MIN_PIXELS] [LIMIT_S]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  unsigned r = 0, g = 0, b = 0;
  if (std::sscanf(argv[2], "%u,%u,%u", &r, &g, &b) != 3) return 2;
  const int min_pixels = argc > 3 ? std::atoi(argv[3]) : 200;
  const long long limit = now_ns() + (argc > 4 ? std::atoll(argv[4]) : 20) * 1000000000LL;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window window = 0;
  if (title.rfind("window:", 0) == 0) window = std::strtoul(title.c_str() + 7, nullptr, 0);
  while (now_ns() < limit) {
    if (!window) window = find_window(display, DefaultRootWindow(display), title, 2);
    if (window && count_colour(display, window, r, g, b) >= min_pixels) {
      std::printf("painted %lld\n", now_ns());
      return 0;
    }
    timespec pause{0, 5 * 1000000L};
    nanosleep(&pause, nullptr);
  }
  std::printf("none\n");
  return 1;
}
