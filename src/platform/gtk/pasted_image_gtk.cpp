#include "platform/gtk/pasted_image_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>

#include "base/pasted_image.h"

namespace qb::platform {
namespace {

using Kind = PastedImage::Kind;

// Written in pieces, so that reading stops soon after the size is known, or once cancelled.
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

std::shared_ptr<GBytes> held(GBytes* bytes) { return {bytes, g_bytes_unref}; }

struct Encoding {
  GByteArray* png = g_byte_array_new();
  GCancellable* cancellable;
  bool too_large = false;
};

// Encoding stops as soon as the PNG outgrows the composer's limit or the paste is cancelled.
gboolean append_png(const gchar* data, gsize size, GError** error, gpointer out) {
  auto* encoding = static_cast<Encoding*>(out);
  encoding->too_large = pasted_bytes_fit(encoding->png->len, size) == PasteFit::too_large;
  if (encoding->too_large || g_cancellable_set_error_if_cancelled(encoding->cancellable, error)) {
    // The saver wants an error set whenever the sink refuses.
    if (*error == nullptr) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "too large");
    return FALSE;
  }
  g_byte_array_append(encoding->png, reinterpret_cast<const guint8*>(data), static_cast<guint>(size));
  return TRUE;
}

PastedImage as_png(GdkPixbuf* pixbuf, GCancellable* cancellable) {
  Encoding encoding{.cancellable = cancellable};
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_callback(pixbuf, append_png, &encoding, "png", &error, nullptr) != FALSE;
  if (error != nullptr) g_error_free(error);
  PastedImage image;
  if (g_cancellable_is_cancelled(cancellable)) {
    image.kind = Kind::cancelled;
  } else if (encoding.too_large) {
    image.kind = Kind::too_large;
  } else if (saved) {
    image = {Kind::png, held(g_byte_array_free_to_bytes(encoding.png))};
    return image;
  }
  g_byte_array_unref(encoding.png);
  return image;
}

}  // namespace

bool pasted_type_readable(std::string_view mime_type) {
  if (!is_pasted_raster_type(mime_type)) return false;
  const std::string wanted(mime_type);
  bool readable = false;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* f = formats; f != nullptr && !readable; f = f->next) {
    auto* format = static_cast<GdkPixbufFormat*>(f->data);
    if (gdk_pixbuf_format_is_scalable(format) || gdk_pixbuf_format_is_disabled(format)) continue;
    gchar** types = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** t = types; t != nullptr && *t != nullptr && !readable; ++t)
      readable = g_ascii_strcasecmp(*t, wanted.c_str()) == 0;
    g_strfreev(types);
  }
  g_slist_free(formats);
  return readable;
}

PastedImage read_pasted_image(GBytes* bytes, std::string_view mime_type, GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return {Kind::cancelled, {}};
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  if (pasted_bytes_fit(size) == PasteFit::too_large) return {Kind::too_large, {}};
  // The loader is the module of the format named, never one picked by sniffing the bytes.
  if (!pasted_type_readable(mime_type)) return {};
  const std::string type(mime_type);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type.c_str(), nullptr);
  if (loader == nullptr) return {};
  const bool png = g_ascii_strcasecmp(type.c_str(), "image/png") == 0;
  Probe probe;
  probe.size_only = png;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  bool written = true;
  bool cancelled = false;
  for (gsize at = 0; at < size && written && !probe.too_large && !(probe.size_only && probe.sized); at += kPiece) {
    cancelled = g_cancellable_is_cancelled(cancellable);
    if (cancelled) break;
    written = gdk_pixbuf_loader_write(loader, data + at, std::min(kPiece, size - at), nullptr) != FALSE;
  }
  // A loader that failed a write has closed itself; closing again is harmless.
  const bool complete = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && written && !cancelled;
  PastedImage image;
  if (cancelled) {
    image.kind = Kind::cancelled;
  } else if (probe.too_large) {
    image.kind = Kind::too_large;
  } else if (png) {
    if (probe.sized) image = {Kind::png, held(g_bytes_ref(bytes))};
  } else if (complete && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr) {
    image = as_png(gdk_pixbuf_loader_get_pixbuf(loader), cancellable);
  }
  g_object_unref(loader);
  return image;
}

}  // namespace qb::platform
