#pragma once
// File-system paths from the UTF-8 texts the program keeps them in.
#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

// A path made from a plain std::string is read byte by byte on Windows, which
// turns every non-ASCII name into another; the UTF-8 form converts properly.
inline std::filesystem::path utf8_path(std::string_view utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

}  // namespace qb
