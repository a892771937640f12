#pragma once
// The page's tooltips (its elements' titles) on the web view. The engine learns which element is
// under the pointer only when the pointer moves, so after a click or a key has changed the page
// under a resting pointer it would still show the title of an element that is gone. From a
// button or key press until the pointer moves again no tooltip shows.
#include <webkit2/webkit2.h>

namespace qb::platform {

void keep_tooltips_current(WebKitWebView* view);

}  // namespace qb::platform
