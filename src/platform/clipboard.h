// The system clipboard. Call on the main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/rgba_image.h"

namespace qb {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with the image; an error text on failure.
  virtual std::optional<std::string> set_image(const RgbaImage& image) = 0;
};

}  // namespace qb
