#pragma once
// A picture from the clipboard made ready for the page, off the main thread: only a raster format
// the host allows is read, and gdk-pixbuf tells a picture's size before it decodes a pixel, so
// one too large for the composer costs nothing more.
#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace qb::platform {

struct PastedImage {
  enum class Kind { png, too_large, unreadable, cancelled };
  Kind kind = Kind::unreadable;
  std::shared_ptr<GBytes> png;  // with png: the picture for the page
};

// A raster format the host allows (is_pasted_raster_type) that gdk-pixbuf reads with a module
// that draws no scalable picture.
bool pasted_type_readable(std::string_view mime_type);

// Blocking; run it on a worker thread. The bytes are read as `mime_type` alone, whatever they
// look like; a PNG goes to the page as it is once its size is known to fit, any other format is
// decoded and made a PNG. Cancelling stops it between pieces of the bytes.
PastedImage read_pasted_image(GBytes* bytes, std::string_view mime_type, GCancellable* cancellable);

}  // namespace qb::platform
