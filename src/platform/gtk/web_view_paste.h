#pragma once
// Pictures pasted into the page. The engine hands the page no file for an image on the
// clipboard, so the keyboard's paste with a raster picture there gives the element that had the
// focus at the key press a paste event that carries the picture as a PNG file, as a browser
// does; any other paste stays the engine's. One paste at a time: a newer one, its element
// leaving the page or the window closing cancels it.
#include <webkit2/webkit2.h>

namespace qb::platform {

void paste_images_into(WebKitWebView* view);

}  // namespace qb::platform
