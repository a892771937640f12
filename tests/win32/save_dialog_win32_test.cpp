// The image save path under Wine: the system's save dialog, driven through
// its own controls as a user would, its answer on the main loop, and the
// file written or replaced at the chosen path.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/main_loop.h"
#include "platform/replace_file.h"
#include "platform/save_dialog.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {
namespace {

using win32::narrow;
using win32::widen;

constexpr int kFileNameEdit = 1152;  // the dialog's file-name field
constexpr int kFileTypeList = 1136;  // its file-type list

// A visible dialog of this process: the save dialog (with its file-name
// field) or the question it asks before replacing a file (without one).
HWND find_dialog(bool with_file_name) {
  struct Search {
    bool with_file_name;
    HWND found = nullptr;
  } search{with_file_name};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (process != GetCurrentProcessId() || std::wstring(name) != L"#32770" || !IsWindowVisible(window) ||
            (GetDlgItem(window, kFileNameEdit) != nullptr) != search->with_file_name) {
          return TRUE;
        }
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND wait_for_dialog(bool with_file_name) {
  // The dialog opens on a thread of its own; wait for it with a generous limit.
  HWND dialog = nullptr;
  for (int i = 0; i < 1200 && !(dialog = find_dialog(with_file_name)); ++i) Sleep(50);
  return dialog;
}

// Answers the next save dialog as a user would: types `path` and saves (and
// says yes when asked to replace the file), or cancels when it is empty.
// What the dialog proposed is kept in `proposed`.
class DialogUser {
 public:
  DialogUser(std::wstring path, bool replaces) {
    thread_ = std::thread([this, path = std::move(path), replaces] {
      HWND dialog = wait_for_dialog(true);
      if (!dialog) return;
      wchar_t text[MAX_PATH] = {};
      GetDlgItemTextW(dialog, kFileNameEdit, text, MAX_PATH);
      proposed = narrow(text);
      owner = GetWindow(dialog, GW_OWNER);
      GetDlgItemTextW(dialog, kFileTypeList, text, MAX_PATH);
      filter = narrow(text);
      if (path.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else {
        SetDlgItemTextW(dialog, kFileNameEdit, path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      }
      if (replaces) {
        HWND question = wait_for_dialog(false);
        if (!question) return;
        asked_to_replace = true;
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
      }
      answered = true;
    });
  }
  ~DialogUser() { finish(); }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> answered = false;
  std::atomic<bool> asked_to_replace = false;
  std::string proposed;
  std::string filter;
  HWND owner = nullptr;

 private:
  std::thread thread_;
};

SaveDialogResult ask(const std::wstring& typed, bool replaces = false, HWND parent = nullptr) {
  EXPECT_TRUE(on_main_thread());  // this thread runs the loop's tasks
  DialogUser user(typed, replaces);
  SaveDialogResult result;
  bool done = false;
  show_save_dialog({"사진 2026-12-16.jpg", "이미지", {"jpg", "jpeg", "png"}, parent}, [&](SaveDialogResult r) {
    EXPECT_TRUE(on_main_thread());
    result = r;
    done = true;
  });
  MSG message;
  while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  user.finish();
  EXPECT_TRUE(user.answered);
  EXPECT_EQ(user.asked_to_replace, replaces);
  EXPECT_EQ(user.proposed, "사진 2026-12-16.jpg");
  EXPECT_EQ(user.filter.rfind("이미지", 0), 0u) << user.filter;
  EXPECT_EQ(user.owner, parent);
  return result;
}

std::string content(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A new empty folder with a Korean name; an earlier run's folder is never reused.
std::wstring fresh_folder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (unsigned n = GetTickCount();; ++n) {
    std::wstring folder = std::wstring(temp) + L"qb-\uC800\uC7A5-" + std::to_wstring(n);  // 저장
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
  }
}

TEST(SaveDialogWin32, ChosenFileIsWrittenThenReplaced) {
  std::wstring folder = fresh_folder();
  std::wstring target = folder + L"\\\uD558\uB298.jpg";  // 하늘.jpg
  SaveDialogResult chosen = ask(target);
  ASSERT_EQ(chosen.outcome, SaveDialogResult::Outcome::chosen);
  EXPECT_EQ(chosen.path, narrow(target));

  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0x00, 0x0A, 0xFF, 0xD9};
  ASSERT_EQ(write_file_replacing(chosen.path, jpeg), std::nullopt);
  EXPECT_EQ(content(target), std::string(reinterpret_cast<const char*>(jpeg), sizeof jpeg));

  // The same file chosen again: the dialog asks first, then its content is
  // replaced, not appended to.
  SaveDialogResult again = ask(target, true);
  ASSERT_EQ(again.outcome, SaveDialogResult::Outcome::chosen);
  const std::uint8_t shorter[] = {1, 2};
  ASSERT_EQ(write_file_replacing(again.path, shorter), std::nullopt);
  EXPECT_EQ(content(target), "\x01\x02");
  ASSERT_EQ(write_file_replacing(again.path, {}), std::nullopt);
  EXPECT_EQ(content(target), "");

  // Nothing but the file is left in the folder.
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  int files = 0;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  EXPECT_EQ(files, 1);
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(SaveDialogWin32, CancelAnswersCancelled) { EXPECT_EQ(ask(L"").outcome, SaveDialogResult::Outcome::cancelled); }

// Owned by the program's window, the dialog never opens behind it.
TEST(SaveDialogWin32, TheDialogBelongsToTheProgramWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ask(L"", false, window).outcome, SaveDialogResult::Outcome::cancelled);
  DestroyWindow(window);
}

TEST(SaveDialogWin32, WriteIntoAMissingFolderIsTheSystemsErrorAndLeavesNothing) {
  std::wstring folder = fresh_folder();
  std::wstring missing = folder + L"\\gone";
  const std::uint8_t bytes[] = {1};
  auto error = write_file_replacing(narrow(missing + L"\\a.jpg"), bytes);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("(os error "), std::string::npos) << *error;
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace qb::platform
