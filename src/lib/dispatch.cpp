#include "lib/dispatch.h"

#include <array>
#include <cmath>
#include <span>
#include <variant>

#include "base/image_decode.h"
#include "base/wiped_json.h"
#include "lib/credentials.h"
#include "lib/image_save.h"
#include "lib/unread_mark.h"

namespace qb {
namespace {

using nlohmann::json;

// Answers after letting go of the payload, so large byte lists are released first.
void finish(NativeRequest& request, CommandAnswer answer) {
  request.payload = nullptr;
  request.responder.answer(std::move(answer));
}

// Overwrites a text member of the payload in place (a secret the page sent).
void wipe_text_member(json& payload, std::string_view name) {
  if (!payload.is_object()) return;
  auto it = payload.find(name);
  if (it == payload.end() || !it->is_string()) return;
  auto& text = it->get_ref<std::string&>();
  wipe_bytes(text.data(), text.size());
}

void secret_save_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* key = args.text("key");
  const std::string* value = args.text("value");
  CommandAnswer answer =
      args.ok() ? secret_save(host.secret_store(), host.app_identifier(), *key, *value) : args.failure();
  wipe_text_member(request.payload, "value");
  finish(request, std::move(answer));
}

void secret_load_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* key = args.text("key");
  finish(request, args.ok() ? secret_load(host.secret_store(), host.app_identifier(), *key) : args.failure());
}

void secret_delete_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* key = args.text("key");
  finish(request, args.ok() ? secret_delete(host.secret_store(), host.app_identifier(), *key) : args.failure());
}

void set_unread_badge_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  std::optional<std::int64_t> count = args.i64("count");
  finish(request, args.ok() ? set_unread_badge(host, *count) : args.failure());
}

CommandAnswer tray_set_tooltip(NativeHost& host, const std::string& text) {
  host.remember_tray_tooltip(text);
  TrayIcon* tray = host.tray_icon();
  if (tray == nullptr) return CommandAnswer::success();
  if (auto error = tray->set_tooltip(text)) return CommandAnswer::failure(*error);
  return CommandAnswer::success();
}

void tray_set_tooltip_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* text = args.text("text");
  finish(request, args.ok() ? tray_set_tooltip(host, *text) : args.failure());
}

CommandAnswer copy_image_png(NativeHost& host, std::vector<std::uint8_t> bytes) {
  DecodedImage decoded = decode_image(std::span<const std::uint8_t>(bytes));
  bytes = {};  // the encoded form is not needed any more
  if (auto* error = std::get_if<std::string>(&decoded)) return CommandAnswer::failure(*error);
  if (auto error = host.clipboard().set_image(std::get<RgbaImage>(decoded))) return CommandAnswer::failure(*error);
  return CommandAnswer::success();
}

void copy_image_png_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  std::optional<std::vector<std::uint8_t>> bytes = args.bytes("bytes");
  if (!args.ok()) return finish(request, args.failure());
  request.payload = nullptr;
  finish(request, copy_image_png(host, std::move(*bytes)));
}

// Whole seconds; null when the system cannot tell (never an error).
void system_idle_seconds_command(NativeHost& host, NativeRequest& request) {
  std::optional<double> idle = host.idle_seconds();
  if (!idle || !std::isfinite(*idle) || *idle < 0) return finish(request, CommandAnswer::success());
  finish(request, CommandAnswer::success(static_cast<std::uint64_t>(std::floor(*idle))));
}

void save_image_dialog_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  std::optional<std::vector<std::uint8_t>> bytes = args.bytes("bytes");
  const std::string* name = args.text("suggestedName");
  if (!args.ok()) return finish(request, args.failure());
  std::string suggested = *name;
  request.payload = nullptr;
  save_image_with_dialog(host, std::move(*bytes), suggested, request.responder);
}

constexpr std::array<NativeCommand, 8> kNativeCommands = {{
    {"secret_save", secret_save_command},
    {"secret_load", secret_load_command},
    {"secret_delete", secret_delete_command},
    {"set_unread_badge", set_unread_badge_command},
    {"tray_set_tooltip", tray_set_tooltip_command},
    {"copy_image_png", copy_image_png_command},
    {"system_idle_seconds", system_idle_seconds_command},
    {"save_image_dialog", save_image_dialog_command},
}};

}  // namespace

bool dispatch_native_command(NativeHost& host, NativeRequest&& incoming) {
  for (const NativeCommand& command : kNativeCommands) {
    if (command.name != incoming.name) continue;
    NativeRequest request = std::move(incoming);
    command.handle(host, request);
    return true;
  }
  wipe_strings(incoming.payload);  // whatever it carried is dropped here
  return false;
}

}  // namespace qb
