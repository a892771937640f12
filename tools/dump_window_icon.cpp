// Writes the default window icon as raw RGBA to standard output:
//   qb_dump_window_icon | convert -size 32x32 -depth 8 rgba:- config/icons/icon.png
#include <cstdio>

#include "shell/definition/assets.h"

int main() {
  const auto& icon = qb::default_window_icon();
  return std::fwrite(icon.data(), 1, icon.size(), stdout) == icon.size() ? 0 : 1;
}
