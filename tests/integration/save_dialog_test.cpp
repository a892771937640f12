// The real GTK save dialog: shown without blocking the loop, driven through
// its own buttons, and the command's answer once the file is written.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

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
    // The real dialog: the platform one NativeHost opens, past the fake's.
    NativeHost::show_save_dialog(request, std::move(done));  // NOLINT(bugprone-parent-virtual-call)
  }
  void run_on_worker(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  void post_to_main(std::function<void()> task) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) {
          auto* t = static_cast<std::function<void()>*>(p);
          (*t)();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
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
  // Clicks Save; the chooser then asks whether to replace the file and waits
  // for the answer in a loop of its own, so the answer is queued beforehand.
  static void save_over(GtkDialog* dialog, const fs::path& folder, bool& asked) {
    struct Confirm {
      bool* asked;
      int tries = 0;
    };
    g_timeout_add(
        10,
        [](gpointer p) -> gboolean {
          auto* c = static_cast<Confirm*>(p);
          GtkWidget* question = nullptr;
          GList* all = gtk_window_list_toplevels();
          for (GList* l = all; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
              question = GTK_WIDGET(l->data);
          g_list_free(all);
          if (!question && ++c->tries < 500) return G_SOURCE_CONTINUE;
          if (question) {
            *c->asked = true;
            gtk_button_clicked(
                GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT)));
          }
          delete c;
          return G_SOURCE_REMOVE;
        },
        new Confirm{&asked});
    save_in(dialog, folder);
  }
  // Names in the folder other than the target: a leftover temporary file shows here.
  std::vector<std::string> others(const std::string& target) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename() != target) names.push_back(entry.path().filename().string());
    return names;
  }
  static void put(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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

TEST_F(SaveDialog, AnExistingFileIsReplacedWholeAfterTheChooserAsks) {
  const fs::path target = dir / "사진_0316.jpg";
  put(target, std::string(4096, 'o'));  // longer than the new content: no old tail may survive
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', 0x00, 0x0A};
  bool asked = false;
  auto answer = run(bytes, [&](GtkDialog* d) { save_over(d, dir, asked); });
  EXPECT_TRUE(asked) << "the chooser did not ask before replacing";
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, true);
  EXPECT_EQ(read(target), std::string("\x89PNG\x00\x0A", 6));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(others("사진_0316.jpg").empty());
}

TEST_F(SaveDialog, AWriteThatFailsLeavesTheExistingFileAsItWas) {
  const fs::path target = dir / "사진_0316.jpg";
  put(target, "old picture");
  // A file-size limit below the new content makes the write itself fail, for root too.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool asked = false;
  auto answer =
      run(std::vector<std::uint8_t>(std::size_t{64} * 1024, 0xAB), [&](GtkDialog* d) { save_over(d, dir, asked); });
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.error.empty());
  EXPECT_EQ(read(target), "old picture");
  EXPECT_TRUE(others("사진_0316.jpg").empty());
}

TEST_F(SaveDialog, TheChooserStaysInFrontOfTheProgramWindow) {
  GtkWidget* program = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(program);
  host.window.native = program;
  GtkWindow* parent = nullptr;
  auto answer = run({1}, [&](GtkDialog* d) {
    parent = gtk_window_get_transient_for(GTK_WINDOW(d));
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL)));
  });
  EXPECT_EQ(parent, GTK_WINDOW(program));
  EXPECT_EQ(answer.value, false);
  host.window.native = nullptr;
  gtk_widget_destroy(program);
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
