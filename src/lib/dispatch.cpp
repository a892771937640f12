#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <variant>

#include "lib/command_args.h"
#include "lib/command_answer.h"
#include "lib/credentials.h"
#include "lib/native_host.h"
#include "lib/unread_mark.h"
#include "platform/image_decode.h"
#include "platform/wiped_string.h"

namespace qb {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 8> kNativeCommands = {
    "secret_save",      "secret_load",    "secret_delete",       "set_unread_badge",
    "tray_set_tooltip", "copy_image_png", "system_idle_seconds", "save_image_dialog",
};

void answer(NativeRequest& request, CommandAnswer result) {
  if (result.ok) {
    request.resolve(std::move(result.value));
  } else {
    request.reject(std::move(result.error));
  }
}

// Overwrites a text member of the payload in place (a secret the page sent).
void wipe_text_member(json& payload, std::string_view name) {
  if (!payload.is_object()) return;
  auto it = payload.find(name);
  if (it == payload.end() || !it->is_string()) return;
  auto& text = it->get_ref<std::string&>();
  wipe_bytes(text.data(), text.size());
}

CommandAnswer idle_seconds_answer(NativeHost& host) {
  std::optional<double> idle = host.idle_seconds();
  if (!idle || !std::isfinite(*idle) || *idle < 0) return CommandAnswer::success();
  return CommandAnswer::success(static_cast<std::uint64_t>(std::floor(*idle)));
}

CommandAnswer tray_set_tooltip(NativeHost& host, const std::string& text) {
  TrayIcon* tray = host.tray_icon();
  if (tray == nullptr) return CommandAnswer::success();
  if (auto error = tray->set_tooltip(text)) return CommandAnswer::failure(*error);
  return CommandAnswer::success();
}

CommandAnswer copy_image_png(NativeHost& host, std::vector<std::uint8_t> bytes) {
  DecodedImage decoded = decode_image(std::span<const std::uint8_t>(bytes));
  bytes = {};  // the encoded form is not needed any more
  if (auto* error = std::get_if<std::string>(&decoded)) return CommandAnswer::failure(*error);
  if (auto error = host.clipboard().set_image(std::get<RgbaImage>(decoded))) {
    return CommandAnswer::failure(*error);
  }
  return CommandAnswer::success();
}

// Runs a command whose arguments are all taken before its body.
CommandAnswer run_with_arguments(NativeHost& host, std::string_view name, const json& args) {
  auto text = [&](std::string_view arg) { return read_text_arg(args, name, arg); };

  if (name == "secret_save") {
    auto key = text("key");
    if (auto* e = std::get_if<std::string>(&key)) return CommandAnswer::failure(*e);
    auto value = text("value");
    if (auto* e = std::get_if<std::string>(&value)) return CommandAnswer::failure(*e);
    return secret_save(host.secret_store(), host.app_identifier(),
                       *std::get<const std::string*>(key), *std::get<const std::string*>(value));
  }
  if (name == "secret_load" || name == "secret_delete") {
    auto key = text("key");
    if (auto* e = std::get_if<std::string>(&key)) return CommandAnswer::failure(*e);
    const std::string& k = *std::get<const std::string*>(key);
    return name == "secret_load" ? secret_load(host.secret_store(), host.app_identifier(), k)
                                 : secret_delete(host.secret_store(), host.app_identifier(), k);
  }
  if (name == "set_unread_badge") {
    auto count = read_i64_arg(args, name, "count");
    if (auto* e = std::get_if<std::string>(&count)) return CommandAnswer::failure(*e);
    return set_unread_badge(host, std::get<std::int64_t>(count));
  }
  if (name == "tray_set_tooltip") {
    auto tooltip = text("text");
    if (auto* e = std::get_if<std::string>(&tooltip)) return CommandAnswer::failure(*e);
    return tray_set_tooltip(host, *std::get<const std::string*>(tooltip));
  }
  // copy_image_png
  auto bytes = read_bytes_arg(args, name, "bytes");
  if (auto* e = std::get_if<std::string>(&bytes)) return CommandAnswer::failure(*e);
  return copy_image_png(host, std::move(std::get<std::vector<std::uint8_t>>(bytes)));
}

}  // namespace

bool dispatch_native_command(NativeHost& host, NativeRequest&& incoming) {
  NativeRequest request = std::move(incoming);
  bool known = false;
  for (std::string_view name : kNativeCommands) known = known || request.name == name;
  if (!known) return false;

  if (request.name == "save_image_dialog") {
    answer(request, CommandAnswer::failure("not supported here"));
  } else if (request.name == "system_idle_seconds") {
    answer(request, idle_seconds_answer(host));
  } else {
    CommandAnswer result = run_with_arguments(host, request.name, request.payload);
    if (request.name == "secret_save") wipe_text_member(request.payload, "value");
    request.payload = nullptr;  // release large byte lists before answering
    answer(request, std::move(result));
  }
  return true;
}

}  // namespace qb
