/*
 * Runs the shell's save dialog for one owner window and turns its outcome into a SaveChoice. The
 * COM filter specs point into the caller's filter names and a local patterns vector, so both must
 * outlive the Show call. Once created, the dialog is released on every path.
 */
#include "platform/win32/save_dialog_win32.h"

#include <shobjidl.h>

#include "platform/win32/text_win32.h"

namespace qb::win32 {

SaveChoice ask_save_path(HWND owner, const std::wstring& suggested_name, const std::vector<SaveFilter>& filters) {
  SaveChoice choice;
  IFileSaveDialog* dialog = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(&dialog));
  if (FAILED(hr)) {
    choice.error = "the save dialog could not be opened: " + hresult_text(hr);
    return choice;
  }
  std::vector<std::wstring> patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto& filter : filters) {
    std::wstring pattern;
    // Example: extensions jpg and png give the pattern "*.jpg;*.png".
    for (const auto& extension : filter.extensions) pattern += (pattern.empty() ? L"*." : L";*.") + extension;
    patterns.push_back(pattern);
  }
  // Specs are built only after every pattern is pushed, since growing the patterns vector could
  // move the strings the specs point into.
  for (std::size_t i = 0; i < filters.size(); ++i) specs.push_back({filters[i].name.c_str(), patterns[i].c_str()});
  if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  dialog->SetFileName(suggested_name.c_str());
  hr = dialog->Show(owner);
  // Closing the dialog without choosing reports ERROR_CANCELLED as an HRESULT, which is kept apart
  // from real failures.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    choice.outcome = SaveChoice::Outcome::cancelled;
  } else if (FAILED(hr)) {
    choice.error = "the save dialog failed: " + hresult_text(hr);
  } else {
    IShellItem* item = nullptr;
    hr = dialog->GetResult(&item);
    wchar_t* path = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
      choice.outcome = SaveChoice::Outcome::chosen;
      choice.path = path;
      CoTaskMemFree(path);
    } else {
      // The chosen item is no file-system place (a library, a phone).
      choice.error = "URL is not a valid path";
    }
    if (item) item->Release();
  }
  dialog->Release();
  return choice;
}

}  // namespace qb::win32
