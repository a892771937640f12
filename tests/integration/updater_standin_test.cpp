// The updater service against the stand-in's update host over real HTTPS:
// every manifest switch, a signed download with progress, and that a bad
// signature or a plain-http redirect writes nothing.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/services/updater/updater_service.h"

namespace qb {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void control(const std::string& path, const json& body) {
  CURL* e = curl_easy_init();
  std::string url = env("QB_STANDIN_CONTROL") + path, payload = body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(
      e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  long status = 0;
  ASSERT_EQ(curl_easy_perform(e), CURLE_OK) << url;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  EXPECT_EQ(status, 200) << path << " " << payload;
  curl_slist_free_all(headers);
  curl_easy_cleanup(e);
}

// A main loop of the test's own: workers post here, the test pumps it.
class MainQueue {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }
  bool pump_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

class UpdaterAgainstStandin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(env("QB_STANDIN_BASE").empty()) << "run through tests/integration/run-updater-tests";
    control("/control/reset", json::object());
    folder = fs::path(testing::TempDir()) / ("updater-standin-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The configured key and version; only the endpoint is the test's own stand-in.
    UpdaterSettings settings;
    std::optional<std::string> error =
        updater_settings_from(build_app_config(), platform_keys("linux", "x86_64", std::nullopt), settings);
    ASSERT_FALSE(error) << *error;
    settings.endpoint = env("QB_STANDIN_BASE") + "/downloads/pc/latest.json";
    cache = folder.string() + "-cache";
    settings.download_dir = cache.string();
    UpdaterService::Hooks hooks;
    hooks.run_on_worker = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    hooks.post_to_main = [this](std::function<void()> task) { main.post(std::move(task)); };
    hooks.emit = [this](const json& event) { events.push_back(event); };
    hooks.before_install = [] {};
    // Writes the installer as the Windows host does, and records it.
    hooks.launch = [this](const PreparedInstaller& installer, InstallMode) -> std::optional<std::string> {
      std::string path;
      if (auto error = write_installer(folder.string(), installer, path)) return error;
      launched = path;
      return std::nullopt;
    };
    hooks.exit_after_install = [this] { exited = true; };
    hooks.fetch = [](const UpdateFetchRequest& request, const UpdateFetchProgress* progress) {
      static const std::atomic<bool> never{false};
      return fetch_for_update(request, progress, never);
    };
    service = std::make_unique<UpdaterService>(settings, std::nullopt, hooks);
  }
  void TearDown() override {
    service.reset();
    fs::remove_all(folder);
    fs::remove_all(cache);
  }

  struct Answer {
    bool done = false, ok = false;
    json value;
    std::string error;
  };
  Answer call(const std::string& command, const json& args = json::object()) {
    auto answer = std::make_shared<Answer>();
    service->handle(command, args, nullptr, Responder([answer](CommandAnswer a) {
                      answer->done = true, answer->ok = a.ok, answer->value = std::move(a.value),
                      answer->error = std::move(a.error);
                    }));
    EXPECT_TRUE(main.pump_until([&] { return answer->done; })) << command << " got no answer";
    return *answer;
  }
  bool folder_empty() const { return fs::is_empty(folder); }
  bool cache_empty() const { return !fs::exists(cache) || fs::is_empty(cache); }

  MainQueue main;
  fs::path folder, cache;
  std::vector<json> events;
  std::optional<std::string> launched;
  bool exited = false;
  std::unique_ptr<UpdaterService> service;
};

TEST_F(UpdaterAgainstStandin, ManifestSwitches) {
  Answer none = call("check");
  EXPECT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(none.value.is_null());
  struct Case {
    const char* mode;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"error", "update check failed: the update host answered 500"},
           {"bad_json", "update manifest: not valid JSON"},
           {"bad_date", "update manifest: `pub_date` is not an RFC 3339 date and time"},
           {"no_platform", "update manifest: no download for this platform (linux-x86_64)"},
       }) {
    control("/control/switches", {{"update_manifest", c.mode}});
    Answer a = call("check");
    EXPECT_FALSE(a.ok) << c.mode;
    EXPECT_EQ(a.error, c.error) << c.mode;
  }
  control("/control/switches", {{"update_manifest", "newer"}, {"update_version", "0.3.18"}});
  EXPECT_TRUE(call("check").value.is_null());
}

TEST_F(UpdaterAgainstStandin, SignedUpdateDownloadedWithProgressAndVerified) {
  control("/control/switches",
          {{"update_manifest", "newer"}, {"update_version", "0.4.2"}, {"update_download_ms", 800}});
  Answer found = call("check");
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value["version"], "0.4.2");
  Answer installed = call("download_and_install", {{"id", found.value["id"]}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_TRUE(exited);
  ASSERT_TRUE(launched);
  EXPECT_EQ(fs::path(*launched).filename(), "update-installer.exe");
  std::ifstream file(*launched, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_TRUE(bytes.starts_with("MZ sorvanehold 0.4.2 nsis\n"));

  ASSERT_GE(events.size(), 4u);  // paced over 800 ms: several progress events
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], bytes.size());
  EXPECT_EQ(events.back()["event"], "Finished");
  std::size_t received = 0, progress_events = 0;
  for (const json& e : events)
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::size_t>(), ++progress_events;
  EXPECT_EQ(received, bytes.size());
  EXPECT_GE(progress_events, 3u);
}

TEST_F(UpdaterAgainstStandin, BadSignatureAndPlainHttpRedirectWriteNothing) {
  struct Case {
    const char* mode;
    std::string error_start;
  };
  for (const Case& c :
       std::vector<Case>{{"bad_signature", "signature verification failed"},
                         {"http_redirect", "update download failed: updates are fetched over HTTPS only: http://"}}) {
    control("/control/switches", {{"update_manifest", c.mode}});
    events.clear();
    Answer found = call("check");
    ASSERT_TRUE(found.ok) << c.mode << ": " << found.error;
    Answer installed = call("download_and_install", {{"id", found.value["id"]}});
    EXPECT_FALSE(installed.ok) << c.mode;
    EXPECT_TRUE(installed.error.starts_with(c.error_start)) << c.mode << ": " << installed.error;
    EXPECT_FALSE(launched) << c.mode;
    EXPECT_FALSE(exited) << c.mode;
    EXPECT_TRUE(folder_empty()) << c.mode;
    EXPECT_TRUE(cache_empty()) << c.mode;
  }
}

// The largest resident size of this process since the last reset, in bytes.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

TEST_F(UpdaterAgainstStandin, AnEndlessDownloadEndsAtTheCapInFlatMemoryAndStartsNothing) {
  control("/control/switches", {{"update_manifest", "endless"}});
  Answer found = call("check");
  ASSERT_TRUE(found.ok) << found.error;
  // The peak from here on: what the download itself holds.
  ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5");
  std::uint64_t before = peak_resident_bytes();
  Answer installed = call("download_and_install", {{"id", found.value["id"]}});
  EXPECT_FALSE(installed.ok);
  EXPECT_EQ(installed.error, "update download failed: response body too large");
  std::uint64_t received = 0;
  for (const json& e : events)
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::uint64_t>();
  // The host sent up to the cap; the process held a small part of it at most.
  EXPECT_GE(received, update_download_max_bytes / 2);
  EXPECT_LT(peak_resident_bytes() - before, update_download_max_bytes / 8);
  EXPECT_FALSE(launched);
  EXPECT_FALSE(exited);
  EXPECT_TRUE(folder_empty());
  EXPECT_TRUE(cache_empty());
}

}  // namespace
}  // namespace qb
