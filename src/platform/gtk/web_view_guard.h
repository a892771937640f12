#pragma once
// What the engine would otherwise offer on its own: its context menu (Back, Forward, Stop,
// Reload) and a blank view after its web process ends.
#include <webkit2/webkit2.h>

namespace qb::platform {

// Right clicks open no navigation menu: text fields keep cut, copy and paste, selected text
// keeps copy, everything else gets no menu. A web process that ends abnormally reloads the page
// (at most once in a while, so a page that always crashes does not spin), and says so on stderr.
void guard_web_view(WebKitWebView* view);

}  // namespace qb::platform
