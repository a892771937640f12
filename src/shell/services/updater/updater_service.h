#pragma once
// The shell's "updater" service: `check` reads the signed manifest, and
// `download_and_install` fetches the held update, verifies its signature
// before anything is unpacked or written, and hands it to the installer
// launcher. The page passes no endpoint, key, target, headers, proxy or
// timeout: all of it comes from the application definition.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/definition/app_config.h"
#include "shell/services/shell_service.h"
#include "shell/services/updater/installer_content.h"
#include "shell/services/updater/manifest.h"
#include "shell/services/updater/update_fetch.h"

namespace qb {

inline constexpr std::size_t update_manifest_max_bytes = 1u << 20;
// Several times a real installer's size; the download goes to a file, so the cap bounds the disk.
inline constexpr std::size_t update_download_max_bytes = 128u << 20;
// The download's file in UpdaterSettings::download_dir while it arrives and is checked.
inline constexpr const char* update_download_file_name = "update-download.part";
// The page event that carries download progress: {id, event, data}.
inline constexpr const char* update_progress_event = "updater://download";

struct UpdaterSettings {
  std::string endpoint;
  std::string public_key;  // base64 of a minisign .pub file
  InstallMode install_mode = InstallMode::passive;
  std::string current_version;
  std::vector<std::string> platform_keys;
  std::string user_agent;
  std::string download_dir;  // the program's cache folder, made when missing
};

// From the definition's "updater" settings; an error text when they are unusable.
std::optional<std::string> updater_settings_from(const AppConfig& config, std::vector<std::string> platform_keys,
                                                 UpdaterSettings& out);

class UpdaterService : public ShellService {
 public:
  using TaskRunner = std::function<void(std::function<void()>)>;
  struct Hooks {
    TaskRunner run_on_worker;
    TaskRunner post_to_main;
    // Main thread: one progress event to the page.
    std::function<void(const nlohmann::json&)> emit;
    // Main thread: the shell's exit hook, run before an installer starts.
    std::function<void()> before_install;
    // Worker thread: writes and starts the installer; an error text, or none once started.
    std::function<std::optional<std::string>(const PreparedInstaller&, InstallMode)> launch;
    // Main thread: ends the program once the installer runs.
    std::function<void()> exit_after_install;
    std::function<UpdateFetchResult(const UpdateFetchRequest&, const UpdateFetchProgress*)> fetch;
  };

  // settings_error: why the settings are unusable; every check then fails with it.
  UpdaterService(UpdaterSettings settings, std::optional<std::string> settings_error, Hooks hooks);
  ~UpdaterService() override;

  std::string_view key() const override { return "updater"; }
  void handle(const std::string& command, const nlohmann::json& args, const UrlScope* scope,
              Responder responder) override;

 private:
  struct Shared;
  void check(const Responder& responder);
  void download_and_install(const nlohmann::json& args, const Responder& responder);

  UpdaterSettings settings_;
  std::optional<std::string> settings_error_;
  Hooks hooks_;
  std::shared_ptr<Shared> shared_;
  std::map<std::uint64_t, AvailableUpdate> held_;
  std::uint64_t next_id_ = 1;
  bool installing_ = false;
};

}  // namespace qb
