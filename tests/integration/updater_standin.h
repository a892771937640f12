#pragma once
// What the updater suites against the stand-in share, natively and under
// Wine: its control interface, a main loop of the test's own and the
// updater service wired to them, on the configured key and the real
// transfer, with only the endpoint and the cache folder the test's own.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/services/updater/updater_service.h"

namespace qb::standin {

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A POST to the stand-in's control interface (plain HTTP on loopback).
inline void control(const std::string& path, const nlohmann::json& body) {
  CURL* e = curl_easy_init();
  std::string url = env("QB_STANDIN_CONTROL") + path, payload = body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(
      e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  long status = 0;
  CURLcode code = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(e);
  ASSERT_EQ(code, CURLE_OK) << url << ": " << curl_easy_strerror(code);
  EXPECT_EQ(status, 200) << path << " " << payload;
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

// The service on the stand-in's update host; `launch` stands in for the installer's start.
class StandinUpdater {
 public:
  struct Answer {
    bool done = false, ok = false;
    nlohmann::json value;
    std::string error;
  };
  using Launch = std::function<std::optional<std::string>(const PreparedInstaller&)>;

  // None, with a failure recorded, when the settings are unusable.
  static std::unique_ptr<StandinUpdater> make(std::vector<std::string> platform_keys, const std::string& download_dir,
                                              Launch launch) {
    if (env("QB_STANDIN_BASE").empty()) {
      ADD_FAILURE() << "run through tests/integration/run-updater-tests";
      return nullptr;
    }
    UpdaterSettings settings;
    std::optional<std::string> error = updater_settings_from(build_app_config(), std::move(platform_keys), settings);
    if (error) {
      ADD_FAILURE() << *error;
      return nullptr;
    }
    settings.endpoint = env("QB_STANDIN_BASE") + "/downloads/pc/latest.json";
    settings.download_dir = download_dir;
    return std::unique_ptr<StandinUpdater>(new StandinUpdater(std::move(settings), std::move(launch)));
  }
  ~StandinUpdater() { service_.reset(); }
  StandinUpdater(const StandinUpdater&) = delete;
  StandinUpdater& operator=(const StandinUpdater&) = delete;

  Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = std::make_shared<Answer>();
    service_->handle(command, args, nullptr, Responder([answer](CommandAnswer a) {
                       answer->done = true, answer->ok = a.ok, answer->value = std::move(a.value),
                       answer->error = std::move(a.error);
                     }));
    EXPECT_TRUE(main_.pump_until([&] { return answer->done; })) << command << " got no answer";
    return *answer;
  }

  std::vector<nlohmann::json> events;
  bool exited = false;

 private:
  StandinUpdater(UpdaterSettings settings, Launch launch) {
    UpdaterService::Hooks hooks;
    hooks.run_on_worker = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    hooks.post_to_main = [this](std::function<void()> task) { main_.post(std::move(task)); };
    hooks.emit = [this](const nlohmann::json& event) { events.push_back(event); };
    hooks.before_install = [] {};
    hooks.launch = [launch = std::move(launch)](const PreparedInstaller& installer, InstallMode) {
      return launch(installer);
    };
    hooks.exit_after_install = [this] { exited = true; };
    hooks.fetch = [](const UpdateFetchRequest& request, const UpdateFetchProgress* progress) {
      static const std::atomic<bool> never{false};
      return fetch_for_update(request, progress, never);
    };
    service_ = std::make_unique<UpdaterService>(std::move(settings), std::nullopt, std::move(hooks));
  }

  MainQueue main_;
  std::unique_ptr<UpdaterService> service_;
};

}  // namespace qb::standin
