// Test doubles for the native commands' view of the program.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_window.h"
#include "lib/dispatch.h"
#include "recorded_answer.h"

namespace qb::testing {

struct FakeStore : SecretStore {
  std::map<std::string, std::string> items;  // target -> value
  std::map<std::string, SecretEntry> entries;
  int calls = 0;
  std::optional<SecretOutcome> fail_with;  // answered by every call while set

  SecretOutcome save(const SecretEntry& entry, std::string_view value) override {
    ++calls;
    if (fail_with) return *fail_with;
    items[entry.target] = std::string(value);
    entries[entry.target] = entry;
    return {};
  }
  SecretOutcome load(const std::string& target, WipedString& value) override {
    ++calls;
    if (fail_with) return *fail_with;
    auto it = items.find(target);
    if (it == items.end()) return {SecretStatus::not_found, {}};
    value.assign(it->second);
    return {};
  }
  SecretOutcome remove(const std::string& target) override {
    ++calls;
    if (fail_with) return *fail_with;
    return {items.erase(target) != 0 ? SecretStatus::ok : SecretStatus::not_found, {}};
  }
};

struct FakeTray : TrayIcon {
  std::vector<std::string> tooltips;
  std::optional<std::string> fail;
  bool host = true;  // a tray host shows the icon
  bool host_present() const override { return host; }
  std::optional<std::string> set_tooltip(const std::string& text) override {
    if (fail) return fail;
    tooltips.push_back(text);
    return std::nullopt;
  }
};

struct FakeClipboard : Clipboard {
  std::vector<RgbaImage> images;
  std::optional<std::string> fail;
  std::optional<std::string> set_image(const RgbaImage& image) override {
    if (fail) return fail;
    images.push_back(image);
    return std::nullopt;
  }
};

struct FakeHost : NativeHost {
  FakeStore store;
  FakeClipboard clip;
  FakeWindow window;
  FakeTray tray;
  bool has_window = true;
  bool has_tray = false;
  std::optional<RgbaImage> icon;
  std::optional<double> idle;
  std::optional<std::vector<std::string>> schemes = std::vector<std::string>{"sorvanehold"};
  std::vector<std::vector<std::string>> emitted;

  std::string app_identifier() override { return "kr.sorvanehold.desktopchat"; }
  SecretStore& secret_store() override { return store; }
  Clipboard& clipboard() override { return clip; }
  platform::MainWindow* main_window() override { return has_window ? &window : nullptr; }
  const RgbaImage* default_window_icon() override { return icon ? &*icon : nullptr; }
  TrayIcon* tray_icon() override { return has_tray ? &tray : nullptr; }
  std::string remembered_tooltip;
  void remember_tray_tooltip(const std::string& text) override { remembered_tooltip = text; }
  std::optional<double> idle_seconds() override { return idle; }
  std::optional<std::vector<std::string>> link_schemes() override { return schemes; }
  void replace_current_links_and_emit(const std::vector<std::string>& links) override { emitted.push_back(links); }
  void run_on_worker(std::function<void()> work) override { work(); }
  void run_on_secret_thread(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }

  // The save dialog answers at once with dialog_result.
  platform::SaveDialogResult dialog_result;
  std::vector<platform::SaveDialogRequest> dialogs;
  void show_save_dialog(const platform::SaveDialogRequest& request,
                        std::function<void(platform::SaveDialogResult)> done) override {
    dialogs.push_back(request);
    done(dialog_result);
  }
};

using Reply = RecordedAnswer;

inline NativeRequest request(std::string name, nlohmann::json payload, Reply& reply) {
  return NativeRequest{std::move(name), std::move(payload), recorder(reply)};
}

}  // namespace qb::testing
