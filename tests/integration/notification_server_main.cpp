// A notification server for end-to-end runs of the host: owns
// org.freedesktop.Notifications on the session bus and prints one JSON line
// per Notify call on standard output, after a first line {"ready":true}.
// --plain leaves "body-markup" out of its capabilities.
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "notification_test_server.h"

int main(int argc, char** argv) {
  bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
  qb::test_support::TestServer server(plain ? std::vector<std::string>{"body"}
                                            : std::vector<std::string>{"body", "body-markup"});
  if (!server.error_text.empty()) {
    std::fprintf(stderr, "notification server: %s\n", server.error_text.c_str());
    return 1;
  }
  server.on_notify = [](const qb::test_support::Received& r) {
    nlohmann::json hints = nlohmann::json::object();
    for (const auto& [name, value] : r.hints) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        hints[name] = bool(g_variant_get_boolean(value));
      else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        hints[name] = g_variant_get_string(value, nullptr);
      else
        hints[name] = g_variant_get_type_string(value);
    }
    nlohmann::json line = {{"app_name", r.app_name},
                           {"replaces_id", r.replaces_id},
                           {"app_icon", r.app_icon},
                           {"summary", r.summary},
                           {"body", r.body},
                           {"hints", hints},
                           {"expire_timeout", r.expire_timeout}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
  };
  std::printf("{\"ready\":true}\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
