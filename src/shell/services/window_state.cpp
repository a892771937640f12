/*
 * Keeps one JSON object in a file, with one entry per window label. Reading is strict: width and
 * height must be integers from 1 to 100000, the position counts only when both x and y are
 * integers within plus or minus 100000, and maximized is set only by the boolean true. Writing
 * rereads the file, replaces this label's entry and moves a finished temporary file into place.
 * The service answers the file's bare name and forwards a save request to the injected callback.
 */
#include "shell/services/window_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/utf8_path.h"

namespace qb {
namespace {

constexpr int max_dimension = 100000;

nlohmann::json read_json_file(const std::string& path) {
  std::ifstream in(utf8_path(path), std::ios::binary);
  // A missing or unopenable file yields a null value, which callers treat like any content that is
  // not an object.
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns bad JSON into a discarded value, which also fails is_object.
  return nlohmann::json::parse(text.str(), nullptr, false);
}

bool integer_member(const nlohmann::json& entry, const char* name, long long& out) {
  auto it = entry.find(name);
  // A float such as 800.5 or a text such as "800" counts as absent.
  if (it == entry.end() || !it->is_number_integer()) return false;
  out = it->get<long long>();
  return true;
}

}  // namespace

std::optional<platform::WindowGeometry> read_window_state(const std::string& path, const std::string& label) {
  nlohmann::json all = read_json_file(path);
  if (!all.is_object()) return std::nullopt;
  auto found = all.find(label);
  if (found == all.end() || !found->is_object()) return std::nullopt;
  const nlohmann::json& entry = *found;
  long long width = 0, height = 0, x = 0, y = 0;
  if (!integer_member(entry, "width", width) || !integer_member(entry, "height", height)) return std::nullopt;
  // For example 1280 by 800 passes, while 0 by 800 or 200000 by 800 drops the whole entry.
  if (width <= 0 || height <= 0 || width > max_dimension || height > max_dimension) return std::nullopt;
  platform::WindowGeometry state;
  state.width = static_cast<int>(width);
  state.height = static_cast<int>(height);
  // A position out of any sensible range is dropped and the system places the window.
  state.has_position = integer_member(entry, "x", x) && integer_member(entry, "y", y) &&
                       std::llabs(x) <= max_dimension && std::llabs(y) <= max_dimension;
  if (state.has_position) {
    state.x = static_cast<int>(x);
    state.y = static_cast<int>(y);
  }
  auto maximized = entry.find("maximized");
  state.maximized = maximized != entry.end() && maximized->is_boolean() && maximized->get<bool>();
  return state;
}

bool write_window_state(const std::string& path, const std::string& label, const platform::WindowGeometry& state) {
  nlohmann::json all = read_json_file(path);
  // A missing or unparsable file starts over as an empty object, so only the entry written here
  // ends up in it.
  if (!all.is_object()) all = nlohmann::json::object();
  // A negative size is written as 0, which read_window_state later rejects for this label.
  all[label] = {
      {"width", static_cast<unsigned>(std::max(state.width, 0))},
      {"height", static_cast<unsigned>(std::max(state.height, 0))},
      {"x", state.x},
      {"y", state.y},
      {"prev_x", state.x},
      {"prev_y", state.y},
      {"maximized", state.maximized},
      {"visible", true},
      {"decorated", true},
      {"fullscreen", false},
  };
  std::error_code ignored;
  std::filesystem::create_directories(utf8_path(path).parent_path(), ignored);
  // The random suffix keeps two writers from sharing one temporary file.
  std::string temporary = path + ".tmp" + std::to_string(std::random_device{}());
  {
    std::ofstream out(utf8_path(temporary), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << all.dump(2);
    if (!out.flush()) return false;
  }
  std::error_code error;
  // The rename replaces the file in one step; if it fails, the temporary copy is removed and false
  // is returned.
  std::filesystem::rename(utf8_path(temporary), utf8_path(path), error);
  if (error) std::filesystem::remove(utf8_path(temporary), ignored);
  return !error;
}

platform::WindowGeometry clamp_to_minimum(platform::WindowGeometry state, int min_width, int min_height) {
  state.width = std::max(state.width, min_width);
  state.height = std::max(state.height, min_height);
  return state;
}

void WindowStateService::handle(const std::string& command, const nlohmann::json&, const UrlScope*,
                                Responder responder) {
  if (command == "filename") {
    // Answers the bare file name, not path_.
    responder.resolve(window_state_file_name);
  } else if (command == "save_window_state") {
    save_now_();
    responder.resolve(nullptr);
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

}  // namespace qb
