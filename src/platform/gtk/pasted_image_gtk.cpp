#include "platform/gtk/pasted_image_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <span>

#include "base/pasted_image.h"

namespace qb::platform {
namespace {

// Written in pieces, so that reading stops soon after the size is known.
constexpr gsize kPiece = gsize{64} * 1024;

struct Probe {
  bool sized = false;
  bool too_large = false;
  bool size_only = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->sized = true;
  probe->too_large = pasted_pixels_fit(static_cast<std::uint64_t>(std::max(width, 0)),
                                       static_cast<std::uint64_t>(std::max(height, 0))) == PasteFit::too_large;
  // A size of zero tells the format's module to stop before it takes memory for the pixels.
  if (probe->too_large || probe->size_only) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

PastedImage too_large() { return {PastedImage::Kind::too_large, {}}; }

PastedImage handed_over(std::span<const std::uint8_t> png) {
  if (pasted_bytes_fit(png.size()) == PasteFit::too_large) return too_large();
  return {PastedImage::Kind::png, pasted_png_script(png)};
}

// The decoded picture made PNG; too large when that PNG is more than the composer takes.
PastedImage as_png(GdkPixbuf* pixbuf) {
  gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) return {};
  PastedImage image = handed_over({reinterpret_cast<const std::uint8_t*>(png), size});
  g_free(png);
  return image;
}

}  // namespace

PastedImage read_pasted_image(GBytes* bytes, bool png) {
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  if (png && pasted_bytes_fit(size) == PasteFit::too_large) return too_large();
  Probe probe;
  probe.size_only = png;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  bool written = true;
  for (gsize at = 0; at < size && written && !probe.too_large && !(probe.size_only && probe.sized); at += kPiece) {
    written = gdk_pixbuf_loader_write(loader, data + at, std::min(kPiece, size - at), nullptr) != FALSE;
  }
  // A loader that failed a write has closed itself; closing again is harmless.
  const bool complete = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && written;
  PastedImage image;
  if (probe.too_large) {
    image = too_large();
  } else if (png) {
    if (probe.sized) image = handed_over({data, size});
  } else if (complete && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr) {
    image = as_png(gdk_pixbuf_loader_get_pixbuf(loader));
  }
  g_object_unref(loader);
  return image;
}

}  // namespace qb::platform
