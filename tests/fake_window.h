// A platform window that records what was asked of it, for tests of the shell
// and the native commands (the real one is tested in platform_main_window_gtk_test).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_window.h"

namespace qb::testing {

class FakeWindow : public platform::MainWindow {
 public:
  // Every request in order: "set_title:TEXT", "show", "hide", "unminimize",
  // "focus" (with a launch: "focus:TOKEN:STARTUP_ID"), "set_icon", "set_overlay",
  // "clear_overlay", "script".
  std::vector<std::string> calls;
  std::vector<RgbaImage> icons;
  std::vector<std::string> scripts;
  std::optional<std::string> icon_error;           // answered by set_icon and set_taskbar_overlay while set
  bool taskbar_overlay = false;                    // a window with a taskbar overlay, as on Windows
  std::vector<std::optional<RgbaImage>> overlays;  // nullopt: cleared
  bool focused = false;
  bool visible = false;
  platform::WindowGeometry place;
  void* native = nullptr;  // what native_handle answers

  void set_title(const std::string& title) override { record("set_title:" + title); }
  void show() override {
    record("show");
    visible = true;
  }
  void hide() override {
    record("hide");
    visible = false;
  }
  void unminimize() override { record("unminimize"); }
  void focus() override { record("focus"); }
  void focus_with(const platform::LaunchActivation& launch) override {
    if (launch.empty()) return focus();
    record("focus:" + launch.activation_token + ":" + launch.startup_id);
  }
  bool is_focused() const override { return focused; }
  bool is_visible() const override { return visible; }
  platform::WindowGeometry geometry() const override { return place; }
  void* native_handle() const override { return native; }
  std::optional<std::string> set_icon(const RgbaImage& icon) override {
    record("set_icon");
    std::lock_guard lock(mutex_);
    if (!icon_error) icons.push_back(icon);
    return icon_error;
  }
  bool has_taskbar_overlay() const override { return taskbar_overlay; }
  std::optional<std::string> set_taskbar_overlay(const RgbaImage* overlay) override {
    record(overlay ? "set_overlay" : "clear_overlay");
    std::lock_guard lock(mutex_);
    if (!icon_error) overlays.push_back(overlay ? std::optional<RgbaImage>(*overlay) : std::nullopt);
    return icon_error;
  }
  void evaluate_script(const std::string& script) override {
    record("script");
    std::lock_guard lock(mutex_);
    scripts.push_back(script);
  }

 private:
  void record(std::string what) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(what));
  }
  std::mutex mutex_;
};

}  // namespace qb::testing
