/*
 * Opens a file read-only and maps all of its contents into memory as one read-only span, closing
 * both handles once the view exists. An empty file gives a MappedFile with nothing mapped, and
 * release unmaps the view.
 */
#include <windows.h>

#include "platform/mapped_file.h"
#include "platform/win32/text_win32.h"

namespace qb::platform {

std::optional<MappedFile> MappedFile::open(const std::string& path, std::string& error) {
  HANDLE file = CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = win32::system_error_text(GetLastError());
    return std::nullopt;
  }
  MappedFile mapped;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    error = win32::system_error_text(GetLastError());
  } else if (size.QuadPart > 0) {
    // The view keeps the mapping alive, so both handles can go once it is made.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
      error = win32::system_error_text(GetLastError());
    } else {
      void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      if (!view) {
        error = win32::system_error_text(GetLastError());
      } else {
        mapped.data_ = static_cast<const char*>(view);
        mapped.size_ = static_cast<std::size_t>(size.QuadPart);
      }
      // The view keeps the mapping open, so the handle closes whether or not the view was made.
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  // Any error yields nullopt; a mapped value holds a view only when every step succeeded.
  if (!error.empty()) return std::nullopt;
  return mapped;
}

void MappedFile::release() {
  // data_ is cleared afterwards, so calling release again does nothing.
  if (data_) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qb::platform
