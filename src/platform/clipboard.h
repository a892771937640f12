// The system clipboard. Call on the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/rgba_image.h"

namespace qb {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with the image; an error text on failure.
  virtual std::optional<std::string> set_image(const RgbaImage& image) = 0;
};

// The clipboard of this platform (the GTK clipboard on Linux; needs GTK
// initialised with a display).
std::unique_ptr<Clipboard> make_system_clipboard();

}  // namespace qb
