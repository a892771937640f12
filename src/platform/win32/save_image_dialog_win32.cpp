#include <objbase.h>

#include <thread>
#include <utility>

#include "platform/main_loop.h"
#include "platform/save_dialog.h"
#include "platform/win32/save_dialog_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

// The dialog blocks its thread while it is open, so it gets a thread of its own
// with COM set up there; the answer goes back to the main loop.
void show_save_dialog(const SaveDialogRequest& request, std::function<void(SaveDialogResult)> done) {
  win32::SaveFilter filter{win32::widen(request.filter_name), {}};
  for (const auto& extension : request.extensions) filter.extensions.push_back(win32::widen(extension));
  std::wstring suggested = win32::widen(request.suggested_name);
  auto* owner = static_cast<HWND>(request.parent);
  std::thread([owner, suggested = std::move(suggested), filter = std::move(filter), done = std::move(done)]() mutable {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    win32::SaveChoice choice = win32::ask_save_path(owner, suggested, {filter});
    if (SUCCEEDED(com)) CoUninitialize();
    SaveDialogResult result;
    if (choice.outcome == win32::SaveChoice::Outcome::chosen) {
      result.outcome = win32::narrow_strict(choice.path, result.path) ? SaveDialogResult::Outcome::chosen
                                                                      : SaveDialogResult::Outcome::not_a_path;
    } else if (choice.outcome == win32::SaveChoice::Outcome::failed) {
      result.outcome = SaveDialogResult::Outcome::not_a_path;
    }
    post_to_main([done = std::move(done), result = std::move(result)] { done(result); });
  }).detach();
}

}  // namespace qb::platform
