// The updater service over a scripted update host: what the page is answered,
// the progress it sees, and that only verified bytes reach the launcher.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "shell/services/updater/update_fetch.h"
#include "shell/services/updater/updater_service.h"

namespace qb {
namespace {

using nlohmann::json;

// An Ed25519 key pair and minisign files in the legacy "Ed" form made from it. Each file is base64
// of its text, like the key the service is configured with and the signature the manifest carries.
struct Keys {
  unsigned char pk[32], sk[64];
  std::string id = "\x11\x22\x33\x44\x55\x66\x77\x88";
  Keys() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  // Returns the 64-byte detached Ed25519 signature over the message.
  std::string sign_raw(const std::string& m) const {
    unsigned char s[64];
    crypto_sign_detached(s, nullptr, reinterpret_cast<const unsigned char*>(m.data()), m.size(), sk);
    return {reinterpret_cast<const char*>(s), 64};
  }
  std::string pub() const {
    return base64_encode("untrusted comment: k\n" +
                         base64_encode("Ed" + id + std::string(reinterpret_cast<const char*>(pk), 32)) + "\n");
  }
  // Signs the data itself, then signs that signature followed by the trusted comment "t" to form
  // the global signature on the fourth line.
  std::string signature(const std::string& data) const {
    std::string sig = sign_raw(data);
    return base64_encode("untrusted comment: s\n" + base64_encode("Ed" + id + sig) + "\ntrusted comment: t\n" +
                         base64_encode(sign_raw(sig + "t")) + "\n");
  }
};

// Records what the service passes to its Responder. done shows whether an answer came before
// handle returned.
struct Answer {
  bool done = false, ok = false;
  json value;
  std::string error;
  Responder responder() {
    return Responder(
        [this](CommandAnswer a) { done = true, ok = a.ok, value = std::move(a.value), error = std::move(a.error); });
  }
};

// Runs an UpdaterService whose network, threading, launcher and exit hooks are replaced by
// in-memory ones. Each fetch request, event and install step is recorded for the tests to check.
struct Harness {
  Keys keys;
  std::string installer = "MZ" + std::string(250000, 'i');
  std::map<std::string, UpdateFetchResult> host;  // url -> answer
  std::vector<UpdateFetchRequest> requests;
  std::vector<json> events;
  // The install steps in the order they ran: "exit hook", "launch", "exit".
  std::vector<std::string> order;
  std::optional<PreparedInstaller> launched;
  std::optional<std::string> launch_error;
  std::unique_ptr<UpdaterService> service;
  // Not made beforehand: the service makes it.
  std::filesystem::path download_dir = std::filesystem::path(testing::TempDir()) /
                                       ("updater-cache-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  static inline int made = 0;

  explicit Harness(const std::optional<std::string>& settings_error = std::nullopt) {
    UpdaterSettings settings;
    settings.endpoint = "https://updates.test/downloads/pc/latest.json";
    settings.public_key = keys.pub();
    settings.current_version = "0.3.18";
    settings.platform_keys = {"windows-x86_64-nsis", "windows-x86_64"};
    settings.user_agent = "ua";
    settings.download_dir = download_dir.string();
    UpdaterService::Hooks hooks;
    // Both hooks run their function at once on the calling thread. Each command therefore finishes
    // inside handle, which call relies on.
    hooks.run_on_worker = [](const std::function<void()>& f) { f(); };
    hooks.post_to_main = [](const std::function<void()>& f) { f(); };
    hooks.emit = [this](const json& e) { events.push_back(e); };
    hooks.before_install = [this] { order.emplace_back("exit hook"); };
    // Records the prepared installer and returns launch_error. Setting launch_error makes the
    // start fail with that text.
    hooks.launch = [this](const PreparedInstaller& p, InstallMode) -> std::optional<std::string> {
      order.emplace_back("launch");
      launched = p;
      return launch_error;
    };
    hooks.exit_after_install = [this] { order.emplace_back("exit"); };
    // A scripted host. An unknown URL answers not ok with "unreachable". A known ok answer reports
    // Started and then chunks of at most 100000 bytes, so the 250002-byte installer gives 100000,
    // 100000 and 50002.
    hooks.fetch = [this](const UpdateFetchRequest& r, const UpdateFetchProgress* progress) {
      requests.push_back(r);
      auto it = host.find(r.url);
      if (it == host.end()) return UpdateFetchResult{false, "unreachable", 0, ""};
      if (progress && it->second.ok) {
        progress->started(it->second.body.size());
        for (std::size_t at = 0; at < it->second.body.size(); at += 100000)
          progress->chunk(std::min<std::size_t>(100000, it->second.body.size() - at));
      }
      UpdateFetchResult answer = it->second;
      // body_bytes is taken from the body before the body may be moved to a file below.
      answer.body_bytes = answer.body.size();
      // When the request names a body file, the bytes are written there and cleared from the
      // answer, as a streamed download would leave them.
      if (!r.body_file.empty()) {
        std::ofstream(r.body_file, std::ios::binary) << answer.body;
        answer.body.clear();
      }
      return answer;
    };
    // A settings_error given here becomes the service's answer to check, as Harness("the updater
    // has no public key") shows.
    service = std::make_unique<UpdaterService>(settings, settings_error, hooks);
  }
  // Publishes a manifest whose only entry is under the plain "windows-x86_64" key, so it is
  // reached through the second platform key. The installer URL then answers with the installer
  // bytes.
  void publish(const std::string& version, const std::string& signature) {
    host["https://updates.test/downloads/pc/latest.json"] = {
        true, "", 200,
        json{{"version", version},
             {"notes", "고침"},
             {"platforms", {{"windows-x86_64", {{"url", "https://updates.test/setup.exe"}, {"signature", signature}}}}}}
            .dump()};
    host["https://updates.test/setup.exe"] = {true, "", 200, installer};
  }
  // Removes the cache directory the service may have made, so no harness leaves files behind.
  ~Harness() { std::filesystem::remove_all(download_dir); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  // True only when the cache directory exists and still holds something.
  bool download_kept() const {
    return std::filesystem::exists(download_dir) && !std::filesystem::is_empty(download_dir);
  }
  // Runs one command and expects it to be answered before handle returns.
  Answer call(const std::string& command, const json& args = json::object()) {
    Answer a;
    service->handle(command, args, nullptr, a.responder());
    EXPECT_TRUE(a.done) << command;
    return a;
  }
};

TEST(UpdaterService, CheckAnswers) {
  Harness h;
  // Status 204 with an empty body counts as no update: check answers ok with a null value.
  h.host["https://updates.test/downloads/pc/latest.json"] = {true, "", 204, ""};
  Answer none = h.call("check", {{"endpoint", "https://evil.test/x"}, {"headers", {{"a", "b"}}}});
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.value.is_null());
  // The page's arguments are not read: the request went to the configured endpoint only.
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0].url, "https://updates.test/downloads/pc/latest.json");
  EXPECT_EQ(h.requests[0].accept, "application/json");
  // The manifest request is capped at 1u << 20 bytes, that is 1 MiB.
  EXPECT_EQ(h.requests[0].max_bytes, 1u << 20);

  h.host["https://updates.test/downloads/pc/latest.json"] = {true, "", 500, "{}"};
  // A non-2xx status is reported with its code, and a failed fetch with the fetch's own error
  // text. Both follow the same prefix.
  EXPECT_EQ(h.call("check").error, "update check failed: the update host answered 500");
  h.host.clear();
  EXPECT_EQ(h.call("check").error, "update check failed: unreachable");

  // An equal version gives null. The signature "x" is not looked at during check, as the following
  // check succeeds with it.
  h.publish("0.3.18", "x");
  EXPECT_TRUE(h.call("check").value.is_null());
  h.publish("0.4.0", "x");
  Answer found = h.call("check");
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value["version"], "0.4.0");
  EXPECT_EQ(found.value["currentVersion"], "0.3.18");
  EXPECT_EQ(found.value["body"], "고침");
  // The id must be an unsigned number, which download_and_install takes back.
  EXPECT_TRUE(found.value["id"].is_number_unsigned());

  // A temporary Harness made with a settings error answers check with that text unchanged.
  EXPECT_EQ(Harness("the updater has no public key").call("check").error, "the updater has no public key");
  EXPECT_EQ(h.call("install").error, "plugin:updater|install is not supported here");
}

TEST(UpdaterService, VerifiedDownloadReachesTheLauncherWithProgress) {
  Harness h;
  h.publish("0.4.0", h.keys.signature(h.installer));
  json id = h.call("check").value["id"];
  Answer done = h.call("download_and_install", {{"id", id}});
  ASSERT_TRUE(done.ok) << done.error;
  ASSERT_TRUE(h.launched);
  EXPECT_EQ(h.launched->bytes, h.installer);
  EXPECT_EQ(h.launched->kind, InstallerKind::nsis);
  // The before-install hook runs before the launch, and the exit only comes after a successful
  // launch.
  EXPECT_EQ(h.order, (std::vector<std::string>{"exit hook", "launch", "exit"}));
  EXPECT_EQ(h.requests.back().accept, "application/octet-stream");
  // The installer download is capped at 128u << 20 bytes, that is 128 MiB, and requested as raw
  // bytes.
  EXPECT_EQ(h.requests.back().max_bytes, 128u << 20);
  // Written to the cache as it arrived, and gone once the installer is out.
  EXPECT_EQ(h.requests.back().body_file, (h.download_dir / "update-download.part").string());
  // The ".part" file the download was written to is removed once the installer has been launched.
  EXPECT_FALSE(h.download_kept());

  // Events run Started, then Progress, then Finished, and each carries the id from check.
  ASSERT_GE(h.events.size(), 3u);
  EXPECT_EQ(h.events.front()["event"], "Started");
  EXPECT_EQ(h.events.front()["data"]["contentLength"], h.installer.size());
  EXPECT_EQ(h.events.back()["event"], "Finished");
  std::size_t received = 0;
  for (const json& e : h.events) {
    EXPECT_EQ(e["id"], id);
    // The chunk lengths must add up to the installer size: 100000 + 100000 + 50002 = 250002.
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, h.installer.size());
}

TEST(UpdaterService, NothingUnverifiedIsStarted) {
  struct Case {
    const char* what;
    std::function<std::string(Harness&)> signature;
    std::function<void(Harness&)> tamper;
    std::string error;
    std::string installer = {};  // instead of the default installer
  };
  std::vector<Case> cases = {
      {"altered installer", [](Harness& h) { return h.keys.signature(h.installer); },
       [](Harness& h) { h.host["https://updates.test/setup.exe"].body[1000] ^= 1; }, "signature verification failed"},
      {"other key", [](Harness& h) { return Keys().signature(h.installer); }, [](Harness&) {},
       "signature verification failed"},
      {"garbage signature", [](Harness&) { return std::string("bm9wZQ=="); }, [](Harness&) {},
       "the signature is not a minisign signature"},
      {"signed, but not an installer", [](Harness& h) { return h.keys.signature(h.installer); }, [](Harness&) {},
       "unsupported installer", "#!/bin/sh\n"},
      {"download refused", [](Harness& h) { return h.keys.signature(h.installer); },
       [](Harness& h) {
         h.host["https://updates.test/setup.exe"] = {true, "", 404, "no"};
       },
       "update download failed: the update host answered 404"},
  };
  for (const Case& c : cases) {
    Harness h;
    // Replaces the installer before publish, so that the signature lambda signs the replacement.
    if (!c.installer.empty()) h.installer = c.installer;
    h.publish("0.4.0", c.signature(h));
    c.tamper(h);
    json id = h.call("check").value["id"];
    Answer result = h.call("download_and_install", {{"id", id}});
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_FALSE(h.launched) << c.what;
    // An empty order shows that even the before-install hook did not run.
    EXPECT_TRUE(h.order.empty()) << c.what;
    // A refused download leaves nothing in the cache.
    EXPECT_FALSE(h.download_kept()) << c.what;
  }
}

TEST(UpdaterService, HeldUpdatesAndFailedStarts) {
  Harness h;
  h.publish("0.4.0", h.keys.signature(h.installer));
  // An id that no check handed out is refused with the id in the message.
  EXPECT_EQ(h.call("download_and_install", {{"id", 7}}).error, "no update is held under id 7");
  // A string id is refused as an invalid argument, not looked up.
  EXPECT_TRUE(h.call("download_and_install", {{"id", "1"}}).error.starts_with("invalid args `id` for command"));
  json first = h.call("check").value["id"];
  json second = h.call("check").value["id"];
  // Each check hands out a new id.
  EXPECT_NE(first, second);
  // A later check replaces what an earlier one held.
  EXPECT_EQ(h.call("download_and_install", {{"id", first}}).error, "no update is held under id " + first.dump());

  h.launch_error = "the installer did not start";
  EXPECT_EQ(h.call("download_and_install", {{"id", second}}).error, "the installer did not start");
  // The before-install hook and the launch ran, but there is no exit after a failed start.
  EXPECT_EQ(h.order, (std::vector<std::string>{"exit hook", "launch"}));  // no exit after a failed start
  // A failed attempt leaves the way open for the next one.
  h.launch_error.reset();
  // The failed start left the update held under `second`, so the same id works again.
  EXPECT_TRUE(h.call("download_and_install", {{"id", second}}).ok);
}

// Both accepted addresses have the https scheme, written in either case, and a host.
TEST(UpdateFetch, OnlyHttpsAddresses) {
  for (std::string good : {"https://localhost:47443/downloads/pc/latest.json", "HTTPS://example.com/x"})
    EXPECT_TRUE(update_url_allowed(good)) << good;
  // The embedded NUL is kept by giving the length 11 explicitly. The other rows cover another
  // scheme, no host, no scheme and an empty text.
  for (const std::string& bad :
       std::vector<std::string>{"http://localhost/x", "ftp://h/x", "file:///etc/passwd", "https://", "//h/x",
                                "localhost/x", "", "javascript:alert(1)", std::string("https://h/\0x", 11)})
    EXPECT_FALSE(update_url_allowed(bad)) << bad;
}

}  // namespace
}  // namespace qb
