#include "platform/gtk/web_view_paste.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "base/pasted_image.h"
#include "platform/gtk/clipboard_read_gtk.h"
#include "platform/gtk/pasted_image_gtk.h"

namespace qb::platform {
namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// A view's pastes: one at a time, each with a number the page marks its target with.
struct Pastes {
  // The clipboard's picture format when it has one the host reads, known before any key press.
  GdkAtom target = GDK_NONE;
  std::uint32_t last = 0;
  GCancellable* under_way = nullptr;
};

constexpr const char* kPastes = "qb-pastes";

Pastes* pastes_of(WebKitWebView* view) { return static_cast<Pastes*>(g_object_get_data(G_OBJECT(view), kPastes)); }

void cancel_under_way(Pastes* pastes) {
  if (pastes->under_way == nullptr) return;
  g_cancellable_cancel(pastes->under_way);
  g_clear_object(&pastes->under_way);
}

void free_pastes(gpointer data) {
  auto* pastes = static_cast<Pastes*>(data);
  cancel_under_way(pastes);
  delete pastes;
}

// One paste, shared by its steps; cancelled, each step drops what it has.
struct Paste {
  Paste(WebKitWebView* v, std::uint32_t n, std::string t)
      : view(WEBKIT_WEB_VIEW(g_object_ref(v))), number(n), cancellable(g_cancellable_new()), type(std::move(t)) {}
  ~Paste() {
    g_object_unref(cancellable);
    g_object_unref(view);
  }
  Paste(const Paste&) = delete;
  Paste& operator=(const Paste&) = delete;

  bool cancelled() const { return g_cancellable_is_cancelled(cancellable) != FALSE; }
  // Over: a later cancel of the view's pastes is not this one's.
  void end() const {
    Pastes* pastes = pastes_of(view);
    if (pastes != nullptr && pastes->under_way == cancellable) g_clear_object(&pastes->under_way);
  }

  WebKitWebView* view;
  std::uint32_t number;
  GCancellable* cancellable;
  std::string type;
};
using PasteRef = std::shared_ptr<Paste>;

std::string name_of(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  std::string text = name != nullptr ? name : "";
  g_free(name);
  return text;
}

// Of the clipboard's kinds, the picture format the host reads; none for text, a drawing to
// scale or an animation.
GdkAtom pick_image_target(const GdkAtom* atoms, gint count) {
  std::vector<std::string> readable;
  std::vector<GdkAtom> of;
  for (gint i = 0; i < count; ++i) {
    std::string name = name_of(atoms[i]);
    if (!pasted_type_readable(name)) continue;
    readable.push_back(std::move(name));
    of.push_back(atoms[i]);
  }
  const auto picked = pick_pasted_image_type(readable);
  return picked ? of[*picked] : GDK_NONE;
}

// The clipboard's kinds are asked for when it changes, so a key press can tell at once
// whether it is a picture's paste; a text paste never waits on the clipboard's owner.
void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (Pastes* pastes = pastes_of(view)) pastes->target = atoms != nullptr ? pick_image_target(atoms, count) : GDK_NONE;
  g_object_unref(view);
}

void follow_clipboard(WebKitWebView* view) {
  gtk_clipboard_request_targets(clipboard(), on_targets, g_object_ref(view));
}

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer view) { follow_clipboard(WEBKIT_WEB_VIEW(view)); }

// A script's answer as text; none when it failed or the document went away.
std::string answer_of(WebKitWebView* view, GAsyncResult* result, bool called) {
  GError* error = nullptr;
  JSCValue* value = called ? webkit_web_view_call_async_javascript_function_finish(view, result, &error)
                           : webkit_web_view_evaluate_javascript_finish(view, result, &error);
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s;
    g_free(s);
  }
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  return text;
}

// The page did not take the picture and its target still has the focus (it takes no files):
// the engine pastes whatever else the clipboard holds, as it would have.
void on_handed_over(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  if (pasted_answer(answer_of(view, result, false)) == PasteAnswer::declined)
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

void hand_over(const PasteRef& paste, const std::string& script) {
  paste->end();
  if (paste->cancelled()) return;
  webkit_web_view_evaluate_javascript(paste->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_handed_over, nullptr);
}

// The mark ended before the picture came because its target left the page (the room closed),
// or the document itself went: the paste has no one to go to.
void on_mark_ended(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PasteRef> paste(static_cast<PasteRef*>(data));
  const std::string end = answer_of(WEBKIT_WEB_VIEW(source), result, true);
  if (end != "done" && end != "replaced") {
    g_cancellable_cancel((*paste)->cancellable);
    (*paste)->end();
  }
}

void mark_target(const PasteRef& paste) {
  const std::string body = pasted_image_mark_script(paste->number);
  webkit_web_view_call_async_javascript_function(paste->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, on_mark_ended, new PasteRef(paste));
}

// What the worker needs, copied: the paste itself stays on the main thread.
struct Reading {
  std::uint32_t number;
  std::string type;
  GBytes* bytes;
};

void free_reading(gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  g_bytes_unref(reading->bytes);
  delete reading;
}

// Decoding, encoding and the page's script are made on a worker, so the window keeps answering.
void read_in_worker(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
  const auto* reading = static_cast<const Reading*>(data);
  const std::uint32_t number = reading->number;
  const PastedImage image = read_pasted_image(reading->bytes, reading->type, cancellable);
  std::string script;
  switch (image.kind) {
    case PastedImage::Kind::png: {
      gsize size = 0;
      const auto* png = static_cast<const std::uint8_t*>(g_bytes_get_data(image.png.get(), &size));
      script = pasted_png_script(number, {png, size});
      break;
    }
    // The page shows the composer's own text for a picture over its limit.
    case PastedImage::Kind::too_large: script = pasted_image_too_large_script(number); break;
    case PastedImage::Kind::unreadable: script = pasted_image_release_script(number); break;
    case PastedImage::Kind::cancelled: break;
  }
  if (g_task_return_error_if_cancelled(task)) return;
  g_task_return_pointer(task, new std::string(std::move(script)),
                        [](gpointer s) { delete static_cast<std::string*>(s); });
}

// A cancelled paste's result is dropped here.
void on_read(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PasteRef> paste(static_cast<PasteRef*>(data));
  std::unique_ptr<std::string> script(static_cast<std::string*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (script != nullptr) hand_over(*paste, *script);
  (*paste)->end();
}

void on_clipboard_read(const PasteRef& paste, ClipboardRead result, GBytes* bytes) {
  switch (result) {
    case ClipboardRead::done: {
      GTask* task = g_task_new(nullptr, paste->cancellable, on_read, new PasteRef(paste));
      g_task_set_task_data(task, new Reading{paste->number, paste->type, g_bytes_ref(bytes)}, free_reading);
      g_task_run_in_thread(task, read_in_worker);
      g_object_unref(task);
      break;
    }
    case ClipboardRead::too_large: hand_over(paste, pasted_image_too_large_script(paste->number)); break;
    case ClipboardRead::failed: hand_over(paste, pasted_image_release_script(paste->number)); break;
  }
}

bool is_paste_key(const GdkEventKey* key) {
  const guint mods = key->state & gtk_accelerator_get_default_mod_mask();
  const guint keyval = gdk_keyval_to_lower(key->keyval);
  return (mods == GDK_CONTROL_MASK && keyval == GDK_KEY_v) || (mods == GDK_SHIFT_MASK && keyval == GDK_KEY_Insert);
}

// A newer paste cancels the one under way; the page marks the element that has the focus now
// as the one the picture is for.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  Pastes* pastes = pastes_of(view);
  if (!is_paste_key(key) || pastes == nullptr || pastes->target == GDK_NONE) return FALSE;
  cancel_under_way(pastes);
  auto paste = std::make_shared<Paste>(view, ++pastes->last, name_of(pastes->target));
  pastes->under_way = G_CANCELLABLE(g_object_ref(paste->cancellable));
  mark_target(paste);
  read_clipboard(pastes->target, key->time, paste->cancellable,
                 [paste](ClipboardRead result, GBytes* bytes) { on_clipboard_read(paste, result, bytes); });
  return TRUE;
}

// A window closed into the tray has no composer to paste into.
void on_unmap(GtkWidget* widget, gpointer) {
  if (Pastes* pastes = pastes_of(WEBKIT_WEB_VIEW(widget))) cancel_under_way(pastes);
}

}  // namespace

void paste_images_into(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kPastes, new Pastes, free_pastes);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "unmap", G_CALLBACK(on_unmap), nullptr);
  g_signal_connect_object(clipboard(), "owner-change", G_CALLBACK(on_owner_change), view,
                          static_cast<GConnectFlags>(0));
  follow_clipboard(view);
}

}  // namespace qb::platform
