// What scripts/check-utf8-paths finds: each line marked "refused" makes a
// std::filesystem path from a narrow string; the other lines pass. It is
// parsed by the check, never built.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8_path.h"

namespace qb::fixture {

namespace fs = std::filesystem;

void paths(const std::string& name, std::string_view view, const char* text, char* buffer) {
  std::error_code ignored;
  fs::remove(name, ignored);                 // refused
  fs::create_directories(view, ignored);     // refused
  fs::path from_pointer(text);               // refused
  fs::path from_buffer = buffer;             // refused
  fs::path from_temporary = name + "/x";     // refused
  fs::path joined = utf8_path(name) / name;  // refused
  joined /= name;                            // refused
  joined += name;                            // refused
  joined.replace_filename(name.c_str());     // refused

  fs::remove(utf8_path(name), ignored);
  fs::create_directories(utf8_path(view), ignored);
  fs::path literal = "/proc/self/exe";
  joined /= "update-download.part";
  joined += ".part";
  fs::path wide = L"wide";
  fs::path utf8 = std::u8string(u8"\uD64D\uAE38\uB3D9");
  fs::exists(joined, ignored);
}

}  // namespace qb::fixture
