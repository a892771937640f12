#include "lib/unread_mark.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "lib/icons.h"
#include "base/image_decode.h"

namespace qb {
namespace {

// Used when the definition supplies no window icon: a transparent square.
RgbaImage blank_icon() {
  RgbaImage img;
  img.width = img.height = 32;
  img.pixels.assign(std::size_t{32} * 32 * 4, 0);
  return img;
}

RgbaImage base_icon(NativeHost& host) {
  const RgbaImage* icon = host.default_window_icon();
  bool usable = icon != nullptr && icon->width > 0 && icon->height > 0 &&
                icon->pixels.size() == std::size_t{icon->width} * icon->height * 4;
  return usable ? *icon : blank_icon();
}

// Box-filtered sample of `src` over the square [x0, x1) x [y0, y1) of its own
// pixels, in premultiplied form; answers straight RGBA.
void sample(const RgbaImage& src, double x0, double y0, double x1, double y1, std::uint8_t out[4]) {
  constexpr int kSub = 4;
  double r = 0, g = 0, b = 0, a = 0;
  for (int sy = 0; sy < kSub; ++sy) {
    for (int sx = 0; sx < kSub; ++sx) {
      auto px = static_cast<std::uint32_t>(x0 + (x1 - x0) * (sx + 0.5) / kSub);
      auto py = static_cast<std::uint32_t>(y0 + (y1 - y0) * (sy + 0.5) / kSub);
      px = std::min(px, src.width - 1);
      py = std::min(py, src.height - 1);
      const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(py) * src.width + px) * 4];
      double pa = p[3] / 255.0;
      r += p[0] * pa;
      g += p[1] * pa;
      b += p[2] * pa;
      a += pa;
    }
  }
  constexpr double n = kSub * kSub;
  a /= n;
  if (a <= 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  out[0] = static_cast<std::uint8_t>(std::clamp(r / n / a + 0.5, 0.0, 255.0));
  out[1] = static_cast<std::uint8_t>(std::clamp(g / n / a + 0.5, 0.0, 255.0));
  out[2] = static_cast<std::uint8_t>(std::clamp(b / n / a + 0.5, 0.0, 255.0));
  out[3] = static_cast<std::uint8_t>(std::clamp(a * 255.0 + 0.5, 0.0, 255.0));
}

}  // namespace

std::atomic<std::int64_t>& unread_badge_cache() {
  static std::atomic<std::int64_t> cache{0};
  return cache;
}

RgbaImage composite_unread_dot(const RgbaImage& base, const RgbaImage& dot) {
  RgbaImage out = base;
  if (dot.width == 0 || dot.height == 0) return out;
  std::uint32_t size = std::max<std::uint32_t>(1, std::min(base.width, base.height) / 2);
  std::uint32_t left = base.width - size;
  std::uint32_t top = base.height - size;
  double sx = static_cast<double>(dot.width) / size;
  double sy = static_cast<double>(dot.height) / size;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      std::uint8_t s[4];
      sample(dot, x * sx, y * sy, (x + 1) * sx, (y + 1) * sy, s);
      std::uint8_t* d = &out.pixels[(static_cast<std::size_t>(top + y) * out.width + left + x) * 4];
      double sa = s[3] / 255.0;
      double da = d[3] / 255.0;
      double oa = sa + da * (1 - sa);
      if (oa <= 0) continue;
      for (int c = 0; c < 3; ++c) {
        double v = (s[c] * sa + d[c] * da * (1 - sa)) / oa;
        d[c] = static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
      }
      d[3] = static_cast<std::uint8_t>(std::clamp(oa * 255.0 + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

CommandAnswer set_unread_badge(NativeHost& host, std::int64_t count) {
  const std::int64_t v = count > 0 ? count : 0;
  auto& cache = unread_badge_cache();
  const std::int64_t old = cache.exchange(v);
  if (old == v) return CommandAnswer::success();

  platform::MainWindow* window = host.main_window();
  if (window == nullptr) {
    cache.store(old);
    return CommandAnswer::success();
  }

  std::optional<RgbaImage> dot;
  if (v != 0) {
    DecodedImage decoded = decode_png(kUnreadBadgeIcon);
    if (auto* error = std::get_if<std::string>(&decoded)) {
      cache.store(old);
      return CommandAnswer::failure(*error);
    }
    dot = std::move(std::get<RgbaImage>(decoded));
  }
  std::optional<std::string> error;
  if (window->has_taskbar_overlay()) {
    error = window->set_taskbar_overlay(dot ? &*dot : nullptr);
  } else {
    RgbaImage icon = base_icon(host);
    error = window->set_icon(dot ? composite_unread_dot(icon, *dot) : icon);
  }
  if (error) {
    cache.store(old);
    return CommandAnswer::failure(*error);
  }
  host.set_launcher_count(v);
  return CommandAnswer::success();
}

}  // namespace qb
