#pragma once
// A picture from the clipboard made ready for the page, off the main thread: gdk-pixbuf tells a
// picture's size before it decodes a pixel, so one too large for the composer costs nothing more.
#include <glib.h>

#include <string>

namespace qb::platform {

struct PastedImage {
  enum class Kind { png, too_large, unreadable };
  Kind kind = Kind::unreadable;
  std::string script;  // with png: the page's paste event carrying the picture
};

// Blocking; run it on a worker thread. With `png` the bytes go to the page as they are, once
// their size is known to fit; any other format is decoded and made a PNG.
PastedImage read_pasted_image(GBytes* bytes, bool png);

}  // namespace qb::platform
