// The native commands' arguments: any JSON payload for any of the commands is answered exactly
// once, with a value or an error text, and never crashes (PNG decoding included).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/dispatch.h"
#include "lib_fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* const names[] = {"secret_save",         "secret_load",       "secret_delete",
                                      "set_unread_badge",    "tray_set_tooltip",  "copy_image_png",
                                      "system_idle_seconds", "save_image_dialog", "secret_nope"};
  const char* name = names[data[0] % 9];
  qb::testing::FakeHost host;
  host.has_tray = (data[1] & 1) != 0;
  host.has_window = (data[1] & 2) != 0;
  host.store.items["kr.sorvanehold.desktopchat.desktop_jwt"] = "stored";
  nlohmann::json payload = nlohmann::json::parse(data + 2, data + size, nullptr, false);
  if (payload.is_discarded()) return 0;
  qb::testing::Reply reply;
  bool known = qb::dispatch_native_command(host, qb::testing::request(name, std::move(payload), reply));
  if (known != (std::string(name) != "secret_nope")) std::abort();
  if (known && reply.times != 1) std::abort();
  return 0;
}
