#include "platform/gtk/web_view_paste.h"

#include <gtk/gtk.h>

#include <string>

#include "base/pasted_image.h"
#include "platform/gtk/pasted_image_gtk.h"

namespace qb::platform {
namespace {

// The clipboard's picture kind to ask for, when it holds one the page can be given.
constexpr const char* kImageTarget = "qb-clipboard-image-target";

GtkClipboard* clipboard_of(WebKitWebView*) { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

GdkAtom image_target(WebKitWebView* view) {
  return static_cast<GdkAtom>(g_object_get_data(G_OBJECT(view), kImageTarget));
}

GdkAtom png_atom() { return gdk_atom_intern_static_string("image/png"); }

bool is_loadable(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  bool loadable = false;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* f = formats; f != nullptr && !loadable; f = f->next) {
    gchar** types = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data));
    for (gchar** t = types; t != nullptr && *t != nullptr && !loadable; ++t) loadable = g_strcmp0(*t, name) == 0;
    g_strfreev(types);
  }
  g_slist_free(formats);
  g_free(name);
  return loadable;
}

// A PNG as it is when there is one; else the first kind gdk-pixbuf can read.
GdkAtom pick_image_target(const GdkAtom* atoms, gint count) {
  GdkAtom picked = GDK_NONE;
  for (gint i = 0; i < count; ++i) {
    if (atoms[i] == png_atom()) return atoms[i];
    if (picked == GDK_NONE && is_loadable(atoms[i])) picked = atoms[i];
  }
  return picked;
}

// The clipboard's kinds are asked for when it changes, so a key press can tell at once
// whether it is a picture's paste; a text paste never waits on the clipboard's owner.
void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const GdkAtom target = atoms != nullptr ? pick_image_target(atoms, count) : GDK_NONE;
  g_object_set_data(G_OBJECT(view), kImageTarget, target);
  g_object_unref(view);
}

void follow_clipboard(WebKitWebView* view) {
  gtk_clipboard_request_targets(clipboard_of(view), on_targets, g_object_ref(view));
}

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer view) { follow_clipboard(WEBKIT_WEB_VIEW(view)); }

// The page did not take the picture (no field that takes files has the focus): the engine
// pastes whatever else the clipboard holds, as it would have.
void on_delivered(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* taken = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  const bool done = taken != nullptr && jsc_value_to_boolean(taken);
  if (taken != nullptr) g_object_unref(taken);
  if (error != nullptr) g_error_free(error);
  if (!done) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

void run_in_page(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_delivered, nullptr);
}

void hand_over(WebKitWebView* view, const PastedImage& image) {
  switch (image.kind) {
    case PastedImage::Kind::png: run_in_page(view, image.script); break;
    case PastedImage::Kind::too_large:
      // The page shows the composer's own text for a picture over its limit.
      run_in_page(view, pasted_image_too_large_script());
      break;
    case PastedImage::Kind::unreadable:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      break;
  }
}

struct Reading {
  GBytes* bytes;
  bool png;
};

void free_reading(gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  g_bytes_unref(reading->bytes);
  delete reading;
}

void read_in_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* reading = static_cast<const Reading*>(data);
  g_task_return_pointer(task, new PastedImage(read_pasted_image(reading->bytes, reading->png)),
                        [](gpointer image) { delete static_cast<PastedImage*>(image); });
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  auto* image = static_cast<PastedImage*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (image != nullptr) {
    hand_over(WEBKIT_WEB_VIEW(source), *image);
    delete image;
  }
}

// Decoding, encoding and the page's script are made on a worker, so the window keeps answering.
void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  gint size = 0;
  const guchar* bytes = selection != nullptr ? gtk_selection_data_get_data_with_length(selection, &size) : nullptr;
  const bool png = selection != nullptr && gtk_selection_data_get_target(selection) == png_atom();
  if (bytes == nullptr || size <= 0) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  } else if (png && pasted_bytes_fit(static_cast<std::uint64_t>(size)) == PasteFit::too_large) {
    hand_over(view, {PastedImage::Kind::too_large, {}});
  } else {
    GTask* task = g_task_new(view, nullptr, on_read, nullptr);
    g_task_set_task_data(task, new Reading{g_bytes_new(bytes, static_cast<gsize>(size)), png}, free_reading);
    g_task_run_in_thread(task, read_in_worker);
    g_object_unref(task);
  }
  g_object_unref(view);
}

bool is_paste_key(const GdkEventKey* key) {
  const guint mods = key->state & gtk_accelerator_get_default_mod_mask();
  const guint keyval = gdk_keyval_to_lower(key->keyval);
  return (mods == GDK_CONTROL_MASK && keyval == GDK_KEY_v) || (mods == GDK_SHIFT_MASK && keyval == GDK_KEY_Insert);
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  const GdkAtom target = image_target(view);
  if (!is_paste_key(key) || target == GDK_NONE) return FALSE;
  gtk_clipboard_request_contents(clipboard_of(view), target, on_contents, g_object_ref(view));
  return TRUE;
}

}  // namespace

void paste_images_into(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect_object(clipboard_of(view), "owner-change", G_CALLBACK(on_owner_change), view,
                          static_cast<GConnectFlags>(0));
  follow_clipboard(view);
}

}  // namespace qb::platform
