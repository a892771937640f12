// The save dialog on GtkFileChooserNative (the desktop portal where there is
// one, GTK's own chooser otherwise).
#include <gtk/gtk.h>

#include "platform/save_dialog.h"

namespace qb::platform {
namespace {

// Holds the caller's callback on the heap from show_save_dialog until the dialog's response;
// on_response deletes it.
struct Pending {
  std::function<void(SaveDialogResult)> done;
};

// Any response other than accept, such as cancel or closing the dialog, delivers the result as
// default-constructed.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  SaveDialogResult result;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    // g_file_get_path returns null for a file with no local path; that case is reported as
    // not_a_path rather than chosen.
    char* path = file ? g_file_get_path(file) : nullptr;
    if (path) {
      result.outcome = SaveDialogResult::Outcome::chosen;
      result.path = path;
    } else {
      result.outcome = SaveDialogResult::Outcome::not_a_path;
    }
    g_free(path);
    if (file) g_object_unref(file);
  }
  // The callback is moved out first because deleting the Pending would destroy it; it runs last,
  // after the Pending and the dialog's reference are released.
  auto done = std::move(pending->done);
  delete pending;
  // Drops the reference from gtk_file_chooser_native_new, the only one taken here.
  g_object_unref(dialog);
  done(std::move(result));
}

}  // namespace

void show_save_dialog(const SaveDialogRequest& request, std::function<void(SaveDialogResult)> done) {
  // No title and no starting folder: the system's defaults apply.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, request.parent ? GTK_WINDOW(request.parent) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  for (const std::string& extension : request.extensions) {
    // Patterns are matched by case; offer both.
    gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gchar* upper = g_ascii_strup(extension.c_str(), -1);
    gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
    g_free(upper);
  }
  gtk_file_chooser_add_filter(chooser, filter);
  // Ownership of `done` passes to the heap Pending, which on_response frees.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace qb::platform
