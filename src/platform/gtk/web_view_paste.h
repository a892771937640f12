#pragma once
// Pictures pasted into the page. The engine hands the page no file for an image on the
// clipboard, so the keyboard's paste with an image there gives the page a paste event that
// carries the picture as a PNG file, as a browser does; any other paste stays the engine's.
#include <webkit2/webkit2.h>

namespace qb::platform {

void paste_images_into(WebKitWebView* view);

}  // namespace qb::platform
