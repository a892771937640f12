// The updater service against the stand-in's update host over real HTTPS:
// every manifest switch, a signed download with progress, and that a bad
// signature or a plain-http redirect writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updater_standin.h"

namespace qb {
namespace {

using nlohmann::json;
using standin::control;
namespace fs = std::filesystem;

// Each test gets a folder named by process id where the launch hook writes the installer, and a
// sibling "-cache" folder the service downloads into, so the two emptiness checks watch separate
// places.
class UpdaterAgainstStandin : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(testing::TempDir()) / ("updater-standin-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A sibling, not a child, so files in the cache never make folder_empty false.
    cache = folder.string() + "-cache";
    // Writes the installer as the Windows host does, and records it.
    updater = standin::StandinUpdater::make(platform_keys("linux", "x86_64", std::nullopt), cache.string(),
                                            [this](const PreparedInstaller& installer) -> std::optional<std::string> {
                                              std::string path;
                                              if (auto error = write_installer(folder.string(), installer, path))
                                                return error;
                                              launched = path;
                                              return std::nullopt;
                                            });
    ASSERT_TRUE(updater);
    control("/control/reset", json::object());
  }
  void TearDown() override {
    // The service goes first, before the folders it writes into are removed.
    updater.reset();
    fs::remove_all(folder);
    fs::remove_all(cache);
  }

  using Answer = standin::StandinUpdater::Answer;
  Answer call(const std::string& command, const json& args = json::object()) { return updater->call(command, args); }
  bool folder_empty() const { return fs::is_empty(folder); }
  // The service may never create the cache folder, which counts as empty.
  bool cache_empty() const { return !fs::exists(cache) || fs::is_empty(cache); }

  fs::path folder, cache;
  std::optional<std::string> launched;
  std::unique_ptr<standin::StandinUpdater> updater;
};

TEST_F(UpdaterAgainstStandin, ManifestSwitches) {
  // Right after the reset, check answers ok with a null value: no update offered.
  Answer none = call("check");
  EXPECT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(none.value.is_null());
  struct Case {
    const char* mode;
    std::string error;
  };
  // Each broken manifest must produce this exact error text.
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
  // The newer manifest advertising 0.3.18 still answers null, so check offers no update for that
  // version.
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
  // Set by the exit_after_install hook, which runs only after a successful launch.
  EXPECT_TRUE(updater->exited);
  ASSERT_TRUE(launched);
  EXPECT_EQ(fs::path(*launched).filename(), "update-installer.exe");
  std::ifstream file(*launched, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_TRUE(bytes.starts_with("MZ sorvanehold 0.4.2 nsis\n"));

  ASSERT_GE(updater->events.size(), 4u);  // paced over 800 ms: several progress events
  EXPECT_EQ(updater->events.front()["event"], "Started");
  // contentLength must match the size of the file the launch hook wrote.
  EXPECT_EQ(updater->events.front()["data"]["contentLength"], bytes.size());
  EXPECT_EQ(updater->events.back()["event"], "Finished");
  // The chunk lengths must add up to the file size: no chunk lost or counted twice.
  std::size_t received = 0, progress_events = 0;
  for (const json& e : updater->events)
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
    // Cleared per case so one mode's events do not leak into the next.
    updater->events.clear();
    Answer found = call("check");
    ASSERT_TRUE(found.ok) << c.mode << ": " << found.error;
    Answer installed = call("download_and_install", {{"id", found.value["id"]}});
    EXPECT_FALSE(installed.ok) << c.mode;
    EXPECT_TRUE(installed.error.starts_with(c.error_start)) << c.mode << ": " << installed.error;
    // The launch hook never ran, so nothing was written to folder and no path was recorded.
    EXPECT_FALSE(launched) << c.mode;
    EXPECT_FALSE(updater->exited) << c.mode;
    EXPECT_TRUE(folder_empty()) << c.mode;
    EXPECT_TRUE(cache_empty()) << c.mode;
  }
}

// The largest resident size of this process since the last reset, in bytes.
std::uint64_t peak_resident_bytes() {
  // VmHWM is in kB: a line "VmHWM:    5120 kB" gives stoull("    5120 kB") = 5120, which returns
  // 5242880 bytes.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  // Zero keeps the subtraction in the caller defined after the recorded failure.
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
  for (const json& e : updater->events)
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::uint64_t>();
  // The host sent up to the cap; the process held a small part of it at most.
  EXPECT_GE(received, update_download_max_bytes / 2);
  // Memory growth below an eighth of the cap shows the body was never held whole in memory.
  EXPECT_LT(peak_resident_bytes() - before, update_download_max_bytes / 8);
  EXPECT_FALSE(launched);
  EXPECT_FALSE(updater->exited);
  EXPECT_TRUE(folder_empty());
  EXPECT_TRUE(cache_empty());
}

}  // namespace
}  // namespace qb
