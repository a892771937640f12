#pragma once
// The clipboard's contents in one format, for a pasted picture: read on the main loop, with the
// composer's byte limit judged before the bytes are copied. On X11 a large transfer comes in
// pieces (INCR) whose owner first announces at least how much it holds, and the size of each
// piece is known before it is read; elsewhere, and for the program's own clipboard, GTK reads
// the contents whole first.
#include <gtk/gtk.h>

#include <functional>

namespace qb::platform {

enum class ClipboardRead { done, too_large, failed };

// Called once on the main thread, with the bytes when done; never once the read is cancelled.
using ClipboardReadDone = std::function<void(ClipboardRead, GBytes*)>;

// Cancelling stops the transfer (on X11 at once, without reading the rest).
void read_clipboard(GdkAtom target, guint32 time, GCancellable* cancellable, ClipboardReadDone done);

}  // namespace qb::platform
