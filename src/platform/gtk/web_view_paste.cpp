#include "platform/gtk/web_view_paste.h"

#include <gtk/gtk.h>

#include <string>

namespace qb::platform {
namespace {

constexpr const char* kImageFlag = "qb-clipboard-has-image";

GtkClipboard* clipboard_of(WebKitWebView*) { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

bool image_on_clipboard(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kImageFlag) != nullptr; }

// The clipboard's kinds are asked for when it changes, so a key press can tell at once
// whether it is a picture's paste; a text paste never waits on the clipboard's owner.
void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const bool image = atoms != nullptr && gtk_targets_include_image(atoms, count, FALSE);
  g_object_set_data(G_OBJECT(view), kImageFlag, image ? GINT_TO_POINTER(1) : nullptr);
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

// A paste event on the focused element with the PNG as its one file item; true in the page
// when a handler took it.
void deliver_png(WebKitWebView* view, const guchar* png, gsize size) {
  gchar* encoded = g_base64_encode(png, size);
  std::string script =
      "(() => {"
      "const text = atob('";
  script += encoded;
  script +=
      "');"
      "const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));"
      "const data = new DataTransfer();"
      "data.items.add(new File([bytes], 'image.png', { type: 'image/png' }));"
      "const target = document.activeElement ?? document.body;"
      "const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true, composed: true });"
      "return !target.dispatchEvent(event);"
      "})()";
  g_free(encoded);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_delivered, nullptr);
}

// Any image the clipboard can give, made PNG here.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  gchar* png = nullptr;
  gsize size = 0;
  if (pixbuf != nullptr && gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    deliver_png(view, reinterpret_cast<const guchar*>(png), size);
    g_free(png);
  } else {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  }
  g_object_unref(view);
}

// A PNG on the clipboard goes to the page as it is; other formats are converted.
void on_png(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  gint size = 0;
  const guchar* bytes = selection != nullptr ? gtk_selection_data_get_data_with_length(selection, &size) : nullptr;
  if (bytes != nullptr && size > 0) {
    deliver_png(view, bytes, static_cast<gsize>(size));
    g_object_unref(view);
    return;
  }
  gtk_clipboard_request_image(clipboard, on_image, view);
}

bool is_paste_key(const GdkEventKey* key) {
  const guint mods = key->state & gtk_accelerator_get_default_mod_mask();
  const guint keyval = gdk_keyval_to_lower(key->keyval);
  return (mods == GDK_CONTROL_MASK && keyval == GDK_KEY_v) || (mods == GDK_SHIFT_MASK && keyval == GDK_KEY_Insert);
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (!is_paste_key(key) || !image_on_clipboard(view)) return FALSE;
  gtk_clipboard_request_contents(clipboard_of(view), gdk_atom_intern_static_string("image/png"), on_png,
                                 g_object_ref(view));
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
