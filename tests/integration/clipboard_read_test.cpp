// Reading a pasted picture's bytes from another program's clipboard on a real X display (run
// under xvfb-run): whole, in INCR pieces, refused over the composer's limit, cancelled.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/pasted_image.h"
#include "platform/gtk/clipboard_read_gtk.h"

namespace qb::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// xclip hands over more than about a megabyte in INCR pieces.
constexpr std::size_t kPieces = std::size_t{3} * 1000 * 1000;

// Position-dependent bytes make a lost, repeated or reordered INCR piece change the content. For
// example, i=2 gives 262, cut to 6 by the cast.
Bytes pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  return b;
}

// Runs the default main context without blocking until done is set or the deadline passes. When no
// source was ready it sleeps 1 ms rather than spin.
void turn_until(const bool& done, int seconds) {
  const gint64 end = g_get_monotonic_time() + gint64{seconds} * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

// xclip owns the clipboard with the bytes as the one format, as an image viewer does.
class Owner {
 public:
  Owner(const Bytes& bytes, const char* type) {
    // A directory named by process id keeps test processes running side by side from sharing a
    // file.
    dir_ = std::filesystem::temp_directory_path() / ("qb-clip-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const auto file = dir_ / "picture";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string path = file.string();
    const char* argv[] = {"xclip", "-selection", "clipboard", "-t", type, "-i", "-quiet", path.c_str(), nullptr};
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the waitpid in the destructor.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
      ADD_FAILURE() << "xclip could not start: " << error->message;
      g_error_free(error);
      // On a failed spawn pid_ stays 0, so the destructor kills nothing and only removes the
      // directory.
      return;
    }
    // Owning once it holds the selection: the one before it has ended, so there was none.
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // Polls up to 200 times at 25 ms, about five seconds, for an owner of CLIPBOARD to appear.
    for (int tries = 0; tries < 200 && !owns_; ++tries) {
      owns_ = XGetSelectionOwner(display, clipboard) != 0;
      if (!owns_) g_usleep(25000);
    }
    EXPECT_TRUE(owns_) << "xclip never took the clipboard";
  }
  ~Owner() {
    if (pid_ > 0) {
      // The owner is ended and reaped before its file is removed, so it never serves from a
      // deleted path.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    std::filesystem::remove_all(dir_);
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

 private:
  std::filesystem::path dir_;
  GPid pid_ = 0;
  bool owns_ = false;
};

struct Outcome {
  std::optional<ClipboardRead> result;
  Bytes bytes;
};

Outcome read_as(const char* type, GCancellable* cancellable = nullptr, bool cancel_at_once = false) {
  Outcome outcome;
  bool done = false;
  // Takes its own reference on a given cancellable or makes a new one, so the single unref below
  // balances either case.
  GCancellable* own = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : g_cancellable_new();
  read_clipboard(gdk_atom_intern(type, FALSE), GDK_CURRENT_TIME, own, [&](ClipboardRead result, GBytes* bytes) {
    outcome.result = result;
    if (bytes != nullptr) {
      gsize size = 0;
      const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
      outcome.bytes.assign(data, data + size);
    }
    done = true;
  });
  // Cancelling right after the request starts leaves the callback unrun. outcome.result then stays
  // nullopt, and a 3 second wait is enough to show it.
  if (cancel_at_once) g_cancellable_cancel(own);
  turn_until(done, cancel_at_once ? 3 : 30);
  g_object_unref(own);
  return outcome;
}

class PastedClipboardRead : public ::testing::Test {
 protected:
  // gtk_init_check fails without a display, and this assertion makes every test in the suite fail
  // at once.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(PastedClipboardRead, TakesWholeAndPiecedPicturesAsTheyAre) {
  struct Case {
    const char* what;
    std::size_t size;
  };
  // 100 KB comes in one answer, 3 MB in INCR pieces, and exactly kMaxPastedImageBytes shows that
  // the limit itself is still accepted.
  for (const Case& c :
       {Case{"a small picture, in one answer", std::size_t{100} * 1000}, Case{"a picture in pieces", kPieces},
        Case{"a picture of the limit's size", kMaxPastedImageBytes}}) {
    const Bytes bytes = pattern(c.size);
    Owner owner(bytes, "image/bmp");
    const Outcome got = read_as("image/bmp");
    ASSERT_EQ(got.result, ClipboardRead::done) << c.what;
    EXPECT_TRUE(got.bytes == bytes) << c.what << ": " << got.bytes.size() << " bytes of " << bytes.size();
  }
}

TEST_F(PastedClipboardRead, RefusesAPictureOverTheLimitAndLetsTheOwnerFinish) {
  {
    // One byte over the limit.
    Owner owner(pattern(kMaxPastedImageBytes + 1), "image/bmp");
    EXPECT_EQ(read_as("image/bmp").result, ClipboardRead::too_large);
    // The owner is let send the rest unread, so it serves the next paste.
    const Outcome again = read_as("image/bmp");
    EXPECT_EQ(again.result, ClipboardRead::too_large) << again.bytes.size();
  }
  // After the owner is destroyed and its process killed, the clipboard has no owner, so the read
  // fails.
  EXPECT_EQ(read_as("image/bmp").result, ClipboardRead::failed) << "with nothing on the clipboard";
}

// The program's own clipboard, as after copying a picture from its viewer.
void give_bytes(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  // Hands GTK the vector passed as user data, at format 8, meaning single bytes.
  const auto* bytes = static_cast<const Bytes*>(data);
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/bmp"), 8, bytes->data(),
                         static_cast<gint>(bytes->size()));
}

TEST_F(PastedClipboardRead, ReadsTheProgramsOwnClipboardWithTheSameLimit) {
  GtkTargetEntry target = {const_cast<gchar*>("image/bmp"), 0, 0};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // 3 MB stays under the limit while 20 MB is checked against it below, so the program's own
  // clipboard gets the same limit as a foreign one.
  for (std::size_t size : {kPieces, std::size_t{20} * 1000 * 1000}) {
    const Bytes bytes = pattern(size);
    // No clear function is given, and bytes lives until gtk_clipboard_clear at the end of the
    // round.
    ASSERT_TRUE(gtk_clipboard_set_with_data(clipboard, &target, 1, give_bytes, nullptr, const_cast<Bytes*>(&bytes)));
    const Outcome got = read_as("image/bmp");
    if (size <= kMaxPastedImageBytes) {
      EXPECT_EQ(got.result, ClipboardRead::done) << size;
      EXPECT_TRUE(got.bytes == bytes) << size;
    } else {
      EXPECT_EQ(got.result, ClipboardRead::too_large) << size;
    }
    gtk_clipboard_clear(clipboard);
  }
}

TEST_F(PastedClipboardRead, ACancelledReadNeverAnswers) {
  const Bytes bytes = pattern(kPieces);
  Owner owner(bytes, "image/bmp");
  EXPECT_EQ(read_as("image/bmp", nullptr, true).result, std::nullopt);
  // The clipboard is still there for the next paste.
  const Outcome next = read_as("image/bmp");
  // A read after a cancelled one still gets the whole picture, so cancelling leaves the clipboard
  // usable.
  EXPECT_EQ(next.result, ClipboardRead::done);
  EXPECT_TRUE(next.bytes == bytes);
}

}  // namespace
}  // namespace qb::platform
