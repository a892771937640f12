/*
 * Serves the updater's two page commands through injected hooks for threads, fetching, events and
 * launching. check validates the settings and the running version, then fetches and decides on the
 * manifest on a worker. On the main thread it stores any update in held_ under a new id and
 * answers with it. download_and_install takes such an id and sets installing_. On a worker it
 * fetches into a file, reports throttled progress, verifies the minisign signature, prepares and
 * launches the installer, and posts every answer back to the main thread. Shared's flag stops
 * posted tasks once the service is destroyed.
 */
#include "shell/services/updater/updater_service.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <variant>

#include "base/utf8_path.h"
#include "platform/mapped_file.h"
#include "shell/services/updater/minisign.h"

namespace qb {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Chunks are summed and sent at most this often, so a large download does not
// flood the page with events.
constexpr auto progress_interval = std::chrono::milliseconds(100);

// The download's file goes before the attempt is answered, whatever the outcome: the
// installer is written out on its own by then, and a refused download is not kept.
class DownloadFile {
 public:
  // Deletes its file when destroyed. remove may run several times, ignores errors, and does
  // nothing for an empty path, which is what a missing download folder gives.
  explicit DownloadFile(std::string path) : path_(std::move(path)) {}
  ~DownloadFile() { remove(); }
  void remove() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(utf8_path(path_), ignored);
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Builds the {id, event, data} payload. Null data, as for Finished, leaves the data key out.
json progress_event(std::uint64_t id, const char* event, json data) {
  json payload{{"id", id}, {"event", event}};
  if (!data.is_null()) payload["data"] = std::move(data);
  return payload;
}

}  // namespace

// Shared with the worker tasks: tells a late answer that the service is gone.
struct UpdaterService::Shared {
  std::atomic<bool> cancelled{false};
};

std::optional<std::string> updater_settings_from(const AppConfig& config, std::vector<std::string> platform_keys,
                                                 UpdaterSettings& out) {
  // These three fields are filled before any check, so they are set even when an error is
  // returned.
  out.current_version = config.version;
  out.platform_keys = std::move(platform_keys);
  out.user_agent = "sorvane-desktop-chat/" + config.version + " updater";
  auto it = config.plugin_config.find("updater");
  if (it == config.plugin_config.end() || !it->second.is_object()) return std::string("the updater is not configured");
  const json& updater = it->second;
  auto endpoints = updater.find("endpoints");
  if (endpoints == updater.end() || !endpoints->is_array() || endpoints->size() != 1 || !(*endpoints)[0].is_string())
    return std::string("the updater needs exactly one endpoint");
  out.endpoint = (*endpoints)[0].get<std::string>();
  if (!update_url_allowed(out.endpoint)) return "the update endpoint is not an https address: " + out.endpoint;
  auto pubkey = updater.find("pubkey");
  if (pubkey == updater.end() || !pubkey->is_string()) return std::string("the updater has no public key");
  out.public_key = pubkey->get<std::string>();
  std::string key_error;
  // The key is parsed here only to refuse a bad one early. Only the text is stored, so
  // download_and_install parses it again before verifying.
  if (!parse_minisign_public_key(out.public_key, key_error)) return key_error;
  // Passive unless updater.windows.installMode names another mode. That setting is read on every
  // platform.
  std::string mode = "passive";
  if (auto windows = updater.find("windows"); windows != updater.end() && windows->is_object())
    mode = windows->value("installMode", mode);
  auto parsed_mode = parse_install_mode(mode);
  if (!parsed_mode) return "unknown install mode: " + mode;
  out.install_mode = *parsed_mode;
  return std::nullopt;
}

UpdaterService::UpdaterService(UpdaterSettings settings, std::optional<std::string> settings_error, Hooks hooks)
    : settings_(std::move(settings)),
      settings_error_(std::move(settings_error)),
      hooks_(std::move(hooks)),
      shared_(std::make_shared<Shared>()) {}

// Queued worker and main-thread tasks still hold Shared, so they see this flag and drop their
// answer instead of touching the destroyed service.
UpdaterService::~UpdaterService() { shared_->cancelled.store(true); }

void UpdaterService::handle(const std::string& command, const nlohmann::json& args, const UrlScope*,
                            Responder responder) {
  if (command == "check") {
    check(responder);
  } else if (command == "download_and_install") {
    download_and_install(args, responder);
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

void UpdaterService::check(const Responder& responder) {
  if (settings_error_) {
    responder.reject(*settings_error_);
    return;
  }
  std::optional<SemanticVersion> current = parse_semantic_version(settings_.current_version);
  if (!current) {
    responder.reject("the running version is not a semantic version: " + settings_.current_version);
    return;
  }
  // The manifest is capped at 1 MiB, and with no body file set the answer is kept in memory for
  // decide_update.
  UpdateFetchRequest request{
      settings_.endpoint, "application/json", settings_.user_agent, update_manifest_max_bytes, {}};
  auto shared = shared_;
  // The worker gets copies of the request, the parsed version and the responder. Through this it
  // reads only settings_ and hooks_. held_ and next_id_ are changed only in the task posted back.
  hooks_.run_on_worker([this, shared, request, current = *current, responder]() mutable {
    UpdateFetchResult fetched = hooks_.fetch(request, nullptr);
    UpdateDecision decision;
    // A 204 answer leaves the decision empty and is answered with null, like a manifest with
    // nothing newer. Any other non-2xx status is an error.
    if (!fetched.ok) {
      decision.error = "update check failed: " + fetched.error;
    } else if (fetched.status == 204) {
      // No update.
    } else if (fetched.status < 200 || fetched.status >= 300) {
      decision.error = "update check failed: the update host answered " + std::to_string(fetched.status);
    } else {
      decision = decide_update(fetched.body, current, settings_.platform_keys);
    }
    hooks_.post_to_main([this, shared, decision = std::move(decision), responder]() mutable {
      // While an install runs, held_ is left as it is, so the id being installed stays valid.
      if (shared->cancelled.load()) return;
      // A new check replaces whatever an earlier one found.
      if (!installing_) held_.clear();
      if (decision.error) {
        responder.reject(*decision.error);
        return;
      }
      if (!decision.update) {
        responder.resolve(nullptr);
        return;
      }
      // Ids rise from 1 and are never reused, so an id from a superseded check is refused rather
      // than matched to a newer update.
      std::uint64_t id = next_id_++;
      const AvailableUpdate& update = decision.update.value();
      json answer{{"id", id},
                  {"version", update.version},
                  {"currentVersion", settings_.current_version},
                  {"date", update.pub_date ? json(*update.pub_date) : json(nullptr)},
                  {"body", update.notes ? json(*update.notes) : json(nullptr)}};
      held_.emplace(id, std::move(*decision.update));
      responder.resolve(std::move(answer));
    });
  });
}

void UpdaterService::download_and_install(const nlohmann::json& args, const Responder& responder) {
  ArgReader reader(args, "plugin:updater|download_and_install");
  std::optional<std::uint64_t> id_arg = reader.u64("id");
  if (!reader.ok()) {
    responder.reject(reader.error());
    return;
  }
  std::uint64_t id = *id_arg;
  auto it = held_.find(id);
  if (it == held_.end()) {
    responder.reject("no update is held under id " + std::to_string(id));
    return;
  }
  if (installing_) {
    responder.reject("an update is already being installed");
    return;
  }
  // Set on the main thread before the worker starts, so a second request is refused. Only fail's
  // posted task clears it; after a successful launch it stays set.
  installing_ = true;
  AvailableUpdate update = it->second;
  UpdateFetchRequest request{
      update.download.url, "application/octet-stream", settings_.user_agent, update_download_max_bytes, {}};
  auto shared = shared_;
  hooks_.run_on_worker([this, shared, id, update = std::move(update), request, responder]() mutable {
    // post drops every main-thread task once the service is destroyed. emit and fail both go
    // through it.
    auto post = [this, shared](std::function<void()> task) {
      hooks_.post_to_main([shared, task = std::move(task)] {
        if (!shared->cancelled.load()) task();
      });
    };
    auto emit = [this, post, id](const char* event, json data) {
      post([this, payload = progress_event(id, event, std::move(data))] { hooks_.emit(payload); });
    };
    DownloadFile download(settings_.download_dir.empty() ? ""
                                                         : settings_.download_dir + "/" + update_download_file_name);
    // fail deletes the file on the worker at once. Then, on the main thread, it clears installing_
    // and rejects.
    auto fail = [this, post, responder, &download](std::string error) {
      download.remove();
      post([this, responder, error = std::move(error)] {
        installing_ = false;
        responder.reject(error);
      });
    };

    // These live on this worker's stack and are captured by reference, so the progress callbacks
    // may only run while hooks_.fetch is running.
    bool started = false;
    std::size_t unsent = 0;
    Clock::time_point last_sent = Clock::now();
    UpdateFetchProgress progress;
    progress.started = [&](std::optional<std::uint64_t> length) {
      started = true;
      emit("Started", length ? json{{"contentLength", *length}} : json::object());
    };
    progress.chunk = [&](std::size_t bytes) {
      unsent += bytes;
      // Bytes pile up in unsent and are sent at most every 100 ms. For example, chunks at 40, 90
      // and 130 ms after the start give one Progress event at 130 ms carrying all three.
      if (Clock::now() - last_sent < progress_interval) return;
      emit("Progress", json{{"chunkLength", unsent}});
      unsent = 0;
      last_sent = Clock::now();
    };
    if (settings_.download_dir.empty()) return fail("the updater has no folder for the download");
    std::error_code made;
    std::filesystem::create_directories(utf8_path(settings_.download_dir), made);
    if (made) return fail("the download folder could not be made: " + made.message());
    request.body_file = download.path();
    UpdateFetchResult fetched = hooks_.fetch(request, &progress);
    if (!fetched.ok) return fail("update download failed: " + fetched.error);
    if (fetched.status < 200 || fetched.status >= 300)
      return fail("update download failed: the update host answered " + std::to_string(fetched.status));
    // If the fetch never reported a start, the page still gets Started with the byte count. Any
    // throttled remainder goes out before Finished, so the chunk lengths add up to the whole.
    if (!started) emit("Started", json{{"contentLength", fetched.body_bytes}});
    if (unsent > 0) emit("Progress", json{{"chunkLength", unsent}});
    emit("Finished", nullptr);

    // Nothing is unpacked, written or started before the signature holds.
    std::string key_error;
    auto key = parse_minisign_public_key(settings_.public_key, key_error);
    if (!key) return fail(key_error);
    std::string read_error;
    // The signature is checked over the bytes now on disk, read back through the mapping.
    auto downloaded = platform::MappedFile::open(download.path(), read_error);
    if (!downloaded) return fail("the download cannot be read: " + read_error);
    auto refused = verify_minisign(*key, downloaded->bytes(), update.download.signature);
    // prepare_installer runs only when verify_minisign gives no reason to refuse. Either way the
    // result is an installer or an error text.
    std::variant<PreparedInstaller, std::string> prepared =
        refused ? std::move(*refused) : prepare_installer(std::string(downloaded->bytes()));
    // Windows deletes no file while a view of it is open.
    downloaded.reset();
    if (auto* error = std::get_if<std::string>(&prepared)) return fail(*error);

    // before_install must run on the main thread, and the worker waits up to 10 seconds for it.
    // The promise is shared, so a late run can still set it.
    auto hook_done = std::make_shared<std::promise<void>>();
    post([this, hook_done] {
      if (hooks_.before_install) hooks_.before_install();
      hook_done->set_value();
    });
    if (hook_done->get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return fail("the program did not get ready for the installation");
    // A launch error also deletes the download. After a successful launch the file is deleted
    // before the page is answered.
    if (auto error = hooks_.launch(std::get<PreparedInstaller>(prepared), settings_.install_mode)) return fail(*error);
    download.remove();
    // The page is answered before the exit hook ends the program.
    post([this, responder] {
      responder.resolve(nullptr);
      if (hooks_.exit_after_install) hooks_.exit_after_install();
    });
  });
}

}  // namespace qb
