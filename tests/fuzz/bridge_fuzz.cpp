// The command bridge's message parsing: any text from the web engine, from the app's own page
// or a foreign one, gets exactly one answer and never an exception.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/bridge.h"
#include "shell/definition/capabilities.h"

namespace {

// Answers every command it is asked, like a service whose arguments are checked elsewhere.
class EchoService : public qb::ShellService {
 public:
  explicit EchoService(std::string key) : key_(std::move(key)) {}
  std::string_view key() const override { return key_; }
  void handle(const std::string&, const nlohmann::json& args, const qb::UrlScope*, qb::Responder responder) override {
    responder.resolve(args);
  }

 private:
  std::string key_;
};

const qb::RuntimeAuthority& authority() {
  static const qb::RuntimeAuthority the_authority = [] {
    qb::DeploymentSettings settings{"localhost:47443", "localhost", "rt.localhost:47443", "key", "localhost:47443",
                                    "localhost:47443", "pub"};
    qb::PermissionManifests manifests = qb::build_permission_manifests();
    auto capabilities = qb::build_resolved_capabilities(manifests, qb::build_command_scopes(settings));
    return qb::RuntimeAuthority(std::move(manifests), std::move(capabilities));
  }();
  return the_authority;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static EchoService window("window"), http("http"), event("event");
  static const qb::CommandBridge bridge = [] {
    qb::CommandBridge b(authority(), "qb://localhost", [](std::string name, nlohmann::json args, qb::Responder r) {
      if (name != "secret_load") return false;
      r.resolve(std::move(args));
      return true;
    });
    b.add_service(window);
    b.add_service(http);
    b.add_service(event);
    return b;
  }();
  // The first byte picks the calling page.
  static const char* const pages[] = {"qb://localhost/index.html", "https://evil.example/", "qb://localhost.example/",
                                      ""};
  const char* page = pages[data[0] % 4];
  std::string message(reinterpret_cast<const char*>(data + 1), size - 1);
  int answers = 0;
  bridge.handle(message, page, qb::Responder([&](qb::CommandAnswer answer) {
                  ++answers;
                  if (answer.ok) (void)answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                }));
  if (answers != 1) std::abort();
  return 0;
}
