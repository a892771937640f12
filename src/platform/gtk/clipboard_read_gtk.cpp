#include "platform/gtk/clipboard_read_gtk.h"

#include <gdk/gdkx.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "base/pasted_image.h"

namespace qb::platform {
namespace {

// An owner that sends nothing for this long is given up, as GTK's own clipboard does.
constexpr guint kIdleSeconds = 30;

struct Read {
  GCancellable* cancellable = nullptr;
  ClipboardReadDone done;
  bool reported = false;
  // X11 only: the window the owner writes into, and the pieces of an INCR transfer so far.
  GtkWidget* requestor = nullptr;
  GSource* on_cancel = nullptr;
  guint idle = 0;
  Window owner = 0;       // the clipboard's owner when it was asked
  bool answered = false;  // the owner's SelectionNotify came
  bool incremental = false;
  GByteArray* pieces = nullptr;
};

// One transfer at a time: an owner serves one at a time, and a simple one (xclip) mixes up the
// pieces of two. A read asked for meanwhile waits; a newer one takes its place.
struct Waiting {
  Read* read;
  GdkAtom target;
  guint32 time;
};
Read* sending = nullptr;
std::optional<Waiting> waiting;

void start_waiting();

void free_read(Read* read) {
  if (read->on_cancel != nullptr) {
    g_source_destroy(read->on_cancel);
    g_source_unref(read->on_cancel);
  }
  if (read->idle != 0) g_source_remove(read->idle);
  if (read->requestor != nullptr) gtk_widget_destroy(read->requestor);
  if (read->pieces != nullptr) g_byte_array_unref(read->pieces);
  g_clear_object(&read->cancellable);
  const bool was_sending = read == sending;
  delete read;
  if (was_sending) {
    sending = nullptr;
    start_waiting();
  }
}

// An owner in the middle of sending is let finish, its pieces thrown away unread: an owner
// left waiting serves no other paste (xclip, for one).
bool owner_still_sending(const Read* read) {
  return read->requestor != nullptr && (!read->answered || read->incremental);
}

// Reports once, unless cancelled; `bytes` is taken.
void finish(Read* read, ClipboardRead result, GBytes* bytes = nullptr) {
  if (!read->reported) {
    read->reported = true;
    ClipboardReadDone done = std::move(read->done);
    if (!g_cancellable_is_cancelled(read->cancellable)) done(result, bytes);
  }
  if (bytes != nullptr) g_bytes_unref(bytes);
  if (read->pieces != nullptr) g_clear_pointer(&read->pieces, g_byte_array_unref);
  if (!owner_still_sending(read)) free_read(read);
}

gboolean on_idle(gpointer data) {
  auto* read = static_cast<Read*>(data);
  read->idle = 0;
  read->answered = true;
  read->incremental = false;
  finish(read, ClipboardRead::failed);
  return G_SOURCE_REMOVE;
}

void wait_for_owner(Read* read) {
  if (read->idle != 0) g_source_remove(read->idle);
  read->idle = g_timeout_add_seconds(kIdleSeconds, on_idle, read);
}

// --- X11: the selection protocol, with each property's size looked at before its value ----------

struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long size = 0;  // in bytes
};

Display* x_display_of(GtkWidget* widget) { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget)); }
Window x_window_of(GtkWidget* widget) { return GDK_WINDOW_XID(gtk_widget_get_window(widget)); }

bool property_of(GtkWidget* widget, Atom property, Property& out) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  // A length of zero reads nothing but the type and the size.
  const int status = XGetWindowProperty(x_display_of(widget), x_window_of(widget), property, 0, 0, False,
                                        AnyPropertyType, &type, &format, &items, &after, &value);
  if (value != nullptr) XFree(value);
  if (status != Success || type == 0) return false;
  out = {type, format, after};
  return true;
}

// The property's value, deleted as it is read: for an owner in the middle of a transfer the
// deletion asks for the next piece.
GBytes* take_property(GtkWidget* widget, Atom property, unsigned long size) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  const long length = static_cast<long>((size + 3) / 4);
  const int status = XGetWindowProperty(x_display_of(widget), x_window_of(widget), property, 0, length, True,
                                        AnyPropertyType, &type, &format, &items, &after, &value);
  GBytes* bytes = nullptr;
  if (status == Success && format == 8 && after == 0) bytes = g_bytes_new(value, items);
  if (value != nullptr) XFree(value);
  return bytes;
}

// The size an INCR transfer announces: at least that many bytes follow. One 32-bit number, which
// Xlib hands over as a long; owners that give none (xclip) are judged by their pieces alone.
std::uint64_t incr_least(GtkWidget* widget, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  std::uint64_t least = 0;
  if (XGetWindowProperty(x_display_of(widget), x_window_of(widget), property, 0, 1, False, AnyPropertyType, &type,
                         &format, &items, &after, &value) == Success &&
      format == 32 && items == 1) {
    least = static_cast<std::uint32_t>(*reinterpret_cast<const long*>(value));
  }
  if (value != nullptr) XFree(value);
  return least;
}

void drop_property(GtkWidget* widget, Atom property) {
  XDeleteProperty(x_display_of(widget), x_window_of(widget), property);
}

Atom x_property_of(GtkWidget* widget, GdkAtom atom) {
  return gdk_x11_atom_to_xatom_for_display(gtk_widget_get_display(widget), atom);
}

// The owner's answer: the whole value, or the start of an INCR transfer with its least size.
gboolean on_selection_notify(GtkWidget* widget, GdkEventSelection* event, gpointer data) {
  auto* read = static_cast<Read*>(data);
  read->answered = true;
  if (event->property == GDK_NONE) {
    finish(read, ClipboardRead::failed);
    return TRUE;
  }
  const Atom property = x_property_of(widget, event->property);
  Property answer;
  if (!property_of(widget, property, answer)) {
    finish(read, ClipboardRead::failed);
  } else if (answer.type == gdk_x11_get_xatom_by_name_for_display(gtk_widget_get_display(widget), "INCR")) {
    if (!read->reported && pasted_bytes_fit(incr_least(widget, property)) == PasteFit::too_large) {
      // Left in place, the property tells the owner nothing: it never starts sending.
      finish(read, ClipboardRead::too_large);
    } else {
      // Deleting the property asks for the first piece.
      read->incremental = true;
      if (!read->reported) read->pieces = g_byte_array_new();
      drop_property(widget, property);
      wait_for_owner(read);
    }
  } else if (read->reported || answer.format != 8) {
    drop_property(widget, property);
    finish(read, ClipboardRead::failed);
  } else if (pasted_bytes_fit(answer.size) == PasteFit::too_large) {
    drop_property(widget, property);
    finish(read, ClipboardRead::too_large);
  } else {
    GBytes* bytes = take_property(widget, property, answer.size);
    finish(read, bytes != nullptr ? ClipboardRead::done : ClipboardRead::failed, bytes);
  }
  return TRUE;
}

// A piece of an INCR transfer: its size is judged before it is read; an empty one ends it.
gboolean on_property_notify(GtkWidget* widget, GdkEventProperty* event, gpointer data) {
  auto* read = static_cast<Read*>(data);
  if (!read->incremental || event->state != GDK_PROPERTY_NEW_VALUE) return FALSE;
  const Atom property = x_property_of(widget, event->atom);
  Property piece;
  if (!property_of(widget, property, piece)) return TRUE;
  wait_for_owner(read);
  if (piece.size == 0) {
    drop_property(widget, property);
    read->incremental = false;
    GBytes* bytes =
        read->pieces != nullptr ? g_byte_array_free_to_bytes(std::exchange(read->pieces, nullptr)) : nullptr;
    finish(read, ClipboardRead::done, bytes);
  } else if (read->pieces == nullptr) {
    // Past the limit or no longer wanted: the rest goes by unread.
    drop_property(widget, property);
  } else if (piece.format != 8) {
    drop_property(widget, property);
    finish(read, ClipboardRead::failed);
  } else if (pasted_bytes_fit(read->pieces->len, piece.size) == PasteFit::too_large) {
    drop_property(widget, property);
    finish(read, ClipboardRead::too_large);
  } else if (GBytes* bytes = take_property(widget, property, piece.size); bytes != nullptr) {
    gsize size = 0;
    const auto* value = static_cast<const guint8*>(g_bytes_get_data(bytes, &size));
    g_byte_array_append(read->pieces, value, static_cast<guint>(size));
    g_bytes_unref(bytes);
  } else {
    finish(read, ClipboardRead::failed);
  }
  return TRUE;
}

gboolean on_cancelled(GCancellable*, gpointer data) {
  auto* read = static_cast<Read*>(data);
  g_clear_pointer(&read->on_cancel, g_source_unref);
  finish(read, ClipboardRead::failed);
  return G_SOURCE_REMOVE;
}

Window clipboard_owner(GdkDisplay* display) {
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
}

void read_x11(GdkAtom target, guint32 time, Read* read) {
  if (g_cancellable_is_cancelled(read->cancellable)) {
    finish(read, ClipboardRead::failed);
    return;
  }
  sending = read;
  GdkDisplay* display = gdk_display_get_default();
  read->owner = clipboard_owner(display);
  read->requestor = gtk_invisible_new_for_screen(gdk_display_get_default_screen(display));
  gtk_widget_add_events(read->requestor, GDK_PROPERTY_CHANGE_MASK);
  gtk_widget_realize(read->requestor);
  GdkWindow* window = gtk_widget_get_window(read->requestor);
  gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_PROPERTY_CHANGE_MASK));
  g_signal_connect(read->requestor, "selection-notify-event", G_CALLBACK(on_selection_notify), read);
  g_signal_connect(read->requestor, "property-notify-event", G_CALLBACK(on_property_notify), read);
  read->on_cancel = g_cancellable_source_new(read->cancellable);
  g_source_set_callback(read->on_cancel, G_SOURCE_FUNC(on_cancelled), read, nullptr);
  g_source_attach(read->on_cancel, nullptr);
  wait_for_owner(read);
  gdk_selection_convert(window, GDK_SELECTION_CLIPBOARD, target, time);
}

void start_waiting() {
  if (!waiting) return;
  const Waiting next = *std::exchange(waiting, std::nullopt);
  read_x11(next.target, next.time, next.read);
}

// --- elsewhere: GTK reads it whole; the limit still holds before the bytes are copied or decoded --

void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  auto* read = static_cast<Read*>(data);
  gint size = 0;
  const guchar* bytes = selection != nullptr ? gtk_selection_data_get_data_with_length(selection, &size) : nullptr;
  if (bytes == nullptr || size <= 0) {
    finish(read, ClipboardRead::failed);
  } else if (pasted_bytes_fit(static_cast<std::uint64_t>(size)) == PasteFit::too_large) {
    finish(read, ClipboardRead::too_large);
  } else {
    finish(read, ClipboardRead::done, g_bytes_new(bytes, static_cast<gsize>(size)));
  }
}

}  // namespace

void read_clipboard(GdkAtom target, guint32 time, GCancellable* cancellable, ClipboardReadDone done) {
  auto* read = new Read{.cancellable = G_CANCELLABLE(g_object_ref(cancellable)), .done = std::move(done)};
  GdkDisplay* display = gdk_display_get_default();
  // A picture of the program's own (copied from the viewer) GTK hands over within the process.
  if (GDK_IS_X11_DISPLAY(display) &&
      gdk_x11_window_lookup_for_display(GDK_X11_DISPLAY(display), clipboard_owner(display)) == nullptr) {
    if (waiting) finish(waiting->read, ClipboardRead::failed);
    waiting = Waiting{read, target, time};
    if (sending == nullptr) {
      start_waiting();
    } else if ((sending->reported || g_cancellable_is_cancelled(sending->cancellable)) &&
               sending->owner != clipboard_owner(display)) {
      // What is left of another owner's transfer is of use to no one.
      free_read(sending);
    }
  } else {
    gtk_clipboard_request_contents(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD), target, on_contents,
                                   read);
  }
}

}  // namespace qb::platform
