#pragma once
// ".window-state.json": per window label its size, position and maximized
// flag (the other members are written but never read back).
#include <functional>
#include <optional>
#include <string>

#include "platform/main_window.h"
#include "shell/services/shell_service.h"

namespace qb {

inline constexpr const char* window_state_file_name = ".window-state.json";

// Nullopt when the file is missing, unreadable, not JSON, has no entry for
// the label, or the entry's size is not a usable positive size.
std::optional<platform::WindowGeometry> read_window_state(const std::string& path, const std::string& label);

// Writes the label's entry (keeping other labels' entries), through a
// temporary file so a crash never leaves half a file. False on failure.
bool write_window_state(const std::string& path, const std::string& label, const platform::WindowGeometry& state);

// Restored sizes never go below the window's minimum.
platform::WindowGeometry clamp_to_minimum(platform::WindowGeometry state, int min_width, int min_height);

class WindowStateService : public ShellService {
 public:
  WindowStateService(std::string path, std::function<void()> save_now)
      : path_(std::move(path)), save_now_(std::move(save_now)) {}

  std::string_view key() const override { return "window-state"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::function<void()> save_now_;
};

}  // namespace qb
