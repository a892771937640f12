// The GTK clipboard. GTK must be initialised with a display, and every call
// comes from the main thread.
#include <gtk/gtk.h>

#include "platform/clipboard.h"

namespace qb {
namespace {

class GtkImageClipboard final : public Clipboard {
 public:
  std::optional<std::string> set_image(const RgbaImage& image) override {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4 ||
        image.width > G_MAXINT / 4 || image.height > G_MAXINT) {
      return "the image has no pixels or a wrong size";
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return "no display for the clipboard";
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) return "the clipboard is not available";

    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    if (pixbuf == nullptr) return "the image could not be prepared for the clipboard";
    gtk_clipboard_set_image(clipboard, pixbuf);
    g_object_unref(pixbuf);
    // Lets a clipboard manager keep the image after the program ends.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_system_clipboard() { return std::make_unique<GtkImageClipboard>(); }

}  // namespace qb
