// The real GTK save dialog: shown without blocking the loop, driven through
// its own buttons, and the command's answer once the file is written.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/image_save.h"
#include "lib_fake_host.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// A host whose dialog is the real one and whose worker and main loop are GLib's.
struct DialogHost : testing::FakeHost {
  void show_save_dialog(const platform::SaveDialogRequest& request,
                        std::function<void(platform::SaveDialogResult)> done) override {
    NativeHost::show_save_dialog(request, std::move(done));
  }
  void run_on_worker(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  void post_to_main(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) {
      auto* t = static_cast<std::function<void()>*>(p);
      (*t)();
      return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }
};

GtkWidget* find_toplevel(GType type) {
  for (int i = 0; i < 400; ++i) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next)
      if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        found = GTK_WIDGET(l->data);
    g_list_free(all);
    if (found) return found;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
  return nullptr;
}

struct Saved {
  bool done = false;
  testing::RecordedAnswer answer;
};

class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dir = fs::path(::testing::TempDir()) / ("save-dialog-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Opens the dialog for `bytes`, then lets `drive` act on it.
  testing::RecordedAnswer run(std::vector<std::uint8_t> bytes, const std::function<void(GtkDialog*)>& drive) {
    testing::RecordedAnswer answer;
    save_image_with_dialog(host, std::move(bytes), "사진_0316.jpg", testing::recorder(answer));
    EXPECT_FALSE(answer.answered);  // the dialog is open and the loop goes on
    auto* dialog = GTK_DIALOG(find_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG));
    EXPECT_TRUE(dialog) << "no file chooser appeared";
    if (!dialog) return answer;
    EXPECT_EQ(std::string(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog))), "사진_0316.jpg");
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(filter ? gtk_file_filter_get_name(filter) : "", "이미지");
    drive(dialog);
    for (int i = 0; i < 500 && !answer.answered; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(10000);
    }
    EXPECT_TRUE(answer.answered);
    return answer;
  }
  static void save_in(GtkDialog* dialog, const fs::path& folder) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT)));
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  DialogHost host;
  fs::path dir;
};

TEST_F(SaveDialog, ConfirmingTheProposedNameWritesExactlyTheBytes) {
  auto answer = run({0xFF, 0xD8, 0x00, 0x7F}, [&](GtkDialog* d) { save_in(d, dir); });
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, true);
  EXPECT_EQ(read(dir / "사진_0316.jpg"), std::string("\xFF\xD8\x00\x7F", 4));
}

TEST_F(SaveDialog, CancelWritesNothing) {
  auto answer = run({1, 2}, [](GtkDialog* d) {
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL)));
  });
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, false);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SaveDialog, AFolderThatCannotBeWrittenAnswersTheSystemsText) {
  // Root writes anywhere it has permission bits for, so then a folder of a read-only file system.
  fs::path folder = geteuid() == 0 ? fs::path("/proc") : dir / "locked";
  if (geteuid() != 0) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  auto answer = run({1}, [&](GtkDialog* d) { save_in(d, folder); });
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.error.empty());
  EXPECT_FALSE(fs::exists(folder / "사진_0316.jpg"));
  if (geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace qb
