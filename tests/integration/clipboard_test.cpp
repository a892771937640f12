// The GTK clipboard with a real X display (run under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/clipboard.h"

namespace qb {
namespace {

TEST(GtkClipboard, TheImageCanBeReadBackWithItsPixels) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  RgbaImage image;
  image.width = 3;
  image.height = 2;
  // Three by two pixels, four bytes each in RGBA order with rows packed, so the second row's third
  // pixel is 70, 80, 90 with alpha 255, which is the pixel checked after the read-back.
  image.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
  auto clipboard = make_system_clipboard();
  ASSERT_EQ(clipboard->set_image(image), std::nullopt);

  GtkClipboard* system = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GdkPixbuf* back = gtk_clipboard_wait_for_image(system);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(back), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(back), 2);
  int channels = gdk_pixbuf_get_n_channels(back);
  // Pixbuf rows can be padded, so the second row starts one rowstride in rather than at width
  // times channels, and the pixel is indexed by the channel count because the pixbuf may carry
  // three or four channels.
  const guchar* row1 = gdk_pixbuf_get_pixels(back) + gdk_pixbuf_get_rowstride(back);
  EXPECT_EQ(row1[2 * channels + 0], 70);
  EXPECT_EQ(row1[2 * channels + 2], 90);
  g_object_unref(back);
}

TEST(GtkClipboard, AnImageWithoutPixelsIsRefused) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  RgbaImage empty;
  EXPECT_NE(make_system_clipboard()->set_image(empty), std::nullopt);
  RgbaImage short_pixels;
  short_pixels.width = short_pixels.height = 4;
  // Ten bytes is fewer than the 4 × 4 × 4 = 64 that a 4 by 4 RGBA image needs, so set_image must
  // return an error here as it does for the empty image.
  short_pixels.pixels.resize(10);
  EXPECT_NE(make_system_clipboard()->set_image(short_pixels), std::nullopt);
}

}  // namespace
}  // namespace qb
