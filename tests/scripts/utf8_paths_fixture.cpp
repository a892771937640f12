// What scripts/check-utf8-paths finds: each line marked "refused" makes a
// std::filesystem path from a narrow string or opens a file by a narrow name;
// the other lines pass. It is parsed by the check, never built.
#include <cstdio>
#include <filesystem>
#include <fstream>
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

void opens(const std::string& name, const char* text, const fs::path& path) {
  std::FILE* a = std::fopen(name.c_str(), "rb");                  // refused
  std::FILE* b = fopen(text, "wb");                               // refused
  std::FILE* c = std::freopen(text, "rb", a);                     // refused
  std::ifstream read(name, std::ios::binary);                     // refused
  std::ofstream write(text, std::ios::binary | std::ios::trunc);  // refused
  std::fstream both(name + ".tmp");                               // refused
  std::ofstream(name) << "x";                                     // refused
  std::ifstream later;
  later.open(name);  // refused
  std::filebuf buffer;
  buffer.open(text, std::ios::in);  // refused

  std::ifstream by_path(utf8_path(name), std::ios::binary);
  std::ofstream by_fs_path(path / "x", std::ios::binary);
  std::fstream literal_stream("/proc/self/status");
  std::ofstream(utf8_path(name)) << "x";
  later.open(utf8_path(name));
  later.open(path);
  buffer.open(utf8_path(name), std::ios::in);
  std::FILE* literal_file = std::fopen("/dev/null", "rb");
  std::fclose(a);
  std::fclose(b);
  std::fclose(c);
  std::fclose(literal_file);
}

}  // namespace qb::fixture
