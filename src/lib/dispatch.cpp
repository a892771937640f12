#include "lib/dispatch.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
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

// The body runs on the credential store's thread (a call may wait on an unlock
// prompt for as long as the member takes); the answer goes back on the main
// thread, as every answer does.
void answer_off_main(NativeHost& host, const Responder& responder, std::function<CommandAnswer()> body) {
  host.run_on_secret_thread([&host, responder, body = std::move(body)] {
    auto answer = std::make_shared<CommandAnswer>(body());
    host.post_to_main([responder, answer] { responder.answer(std::move(*answer)); });
  });
}

// The payload, held until the store is done with it; its strings (the secret
// the page sent) are zeroed when the last holder lets go.
std::shared_ptr<const json> held_payload(json&& payload) {
  return {new json(std::move(payload)), [](json* p) {
            wipe_strings(*p);
            delete p;
          }};
}

void secret_save_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  args.text("key");
  args.text("value");
  if (!args.ok()) {
    wipe_text_member(request.payload, "value");
    return finish(request, args.failure());
  }
  SecretStore& store = host.secret_store();
  auto payload = held_payload(std::move(request.payload));
  answer_off_main(host, request.responder, [&store, identifier = host.app_identifier(), payload] {
    return secret_save(store, identifier, payload->at("key").get_ref<const std::string&>(),
                       payload->at("value").get_ref<const std::string&>());
  });
}

void secret_load_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* key = args.text("key");
  if (!args.ok()) return finish(request, args.failure());
  SecretStore& store = host.secret_store();
  answer_off_main(host, request.responder, [&store, identifier = host.app_identifier(), key = *key] {
    return secret_load(store, identifier, key);
  });
}

void secret_delete_command(NativeHost& host, NativeRequest& request) {
  ArgReader args(request.payload, request.name);
  const std::string* key = args.text("key");
  if (!args.ok()) return finish(request, args.failure());
  SecretStore& store = host.secret_store();
  answer_off_main(host, request.responder, [&store, identifier = host.app_identifier(), key = *key] {
    return secret_delete(store, identifier, key);
  });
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
