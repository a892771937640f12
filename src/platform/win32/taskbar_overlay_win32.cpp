/*
 * Keeps a window's taskbar overlay icon through the shell's ITaskbarList3. Each call first
 * connects if not yet connected, and the connection is then kept for the object's life. The last
 * icon set successfully and its description are kept so restore can put them back on a rebuilt
 * button. Clear drops the icon, and the destructor releases both the icon and the connection.
 */
#include "platform/win32/taskbar_overlay_win32.h"

#include "platform/win32/icon_win32.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {

TaskbarOverlay::~TaskbarOverlay() {
  if (taskbar_) taskbar_->Release();
  if (icon_) DestroyIcon(icon_);
}

std::optional<std::string> TaskbarOverlay::connect() {
  // A failed attempt leaves taskbar_ null, so the next call tries to connect again.
  if (taskbar_) return std::nullopt;
  ITaskbarList3* taskbar = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&taskbar));
  if (FAILED(hr)) return "the taskbar is not reachable: " + hresult_text(hr);
  hr = taskbar->HrInit();
  if (FAILED(hr)) {
    taskbar->Release();
    return "the taskbar is not reachable: " + hresult_text(hr);
  }
  taskbar_ = taskbar;
  return std::nullopt;
}

std::optional<std::string> TaskbarOverlay::set(HWND window, const RgbaImage& image, const std::wstring& description) {
  if (auto error = connect()) return error;
  std::string error;
  HICON icon = icon_from_rgba(image, error);
  if (!icon) return error;
  HRESULT hr = taskbar_->SetOverlayIcon(window, icon, description.c_str());
  // The new icon is adopted only after the shell accepts it; on failure it is destroyed and the
  // previous icon stays current.
  if (FAILED(hr)) {
    DestroyIcon(icon);
    return "the overlay icon could not be set: " + hresult_text(hr);
  }
  // The old icon is destroyed only once its replacement is showing.
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
  description_ = description;
  return std::nullopt;
}

std::optional<std::string> TaskbarOverlay::clear(HWND window) {
  if (auto error = connect()) return error;
  HRESULT hr = taskbar_->SetOverlayIcon(window, nullptr, nullptr);
  if (FAILED(hr)) return "the overlay icon could not be cleared: " + hresult_text(hr);
  if (icon_) DestroyIcon(icon_);
  icon_ = nullptr;
  return std::nullopt;
}

std::optional<std::string> TaskbarOverlay::restore(HWND window) {
  // With no overlay kept there is nothing to restore, and the taskbar is not contacted at all.
  if (!icon_) return std::nullopt;
  if (auto error = connect()) return error;
  HRESULT hr = taskbar_->SetOverlayIcon(window, icon_, description_.c_str());
  if (FAILED(hr)) return "the overlay icon could not be set: " + hresult_text(hr);
  return std::nullopt;
}

}  // namespace qb::win32
