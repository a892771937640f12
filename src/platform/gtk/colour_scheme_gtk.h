#pragma once
// The desktop's light/dark choice, for as long as the program runs.

namespace qb::platform {

// Sets GTK's prefer-dark setting from GTK_THEME ":dark" or the desktop
// portal's colour-scheme (1 = prefer dark), and follows the portal's changes
// from then on; WebKit derives the page's prefers-color-scheme from the GTK
// setting and follows it. The portal is asked without holding up the start.
// Once per process, on the main thread after init_ui.
void follow_desktop_colour_scheme();

}  // namespace qb::platform
