/*
 * Extracts a deep link from the start arguments and serves the current links to the page. The
 * current links are guarded by a mutex, so the startup path, replace_current and get_current can
 * run on different threads.
 */
#include "shell/services/deep_link.h"

#include <algorithm>
#include <cctype>

#include "base/url.h"

namespace qb {

std::optional<std::string> link_from_arguments(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  // Only a start with exactly one argument after the program path.
  if (argv.size() != 2) return std::nullopt;
  auto scheme = url_scheme(argv[1]);
  if (!scheme) return std::nullopt;
  // Only the configured scheme is lowercased, so a match also needs the scheme from url_scheme to
  // be lowercase and of the same length.
  auto same = [&](const std::string& configured) {
    return std::equal(configured.begin(), configured.end(), scheme->begin(), scheme->end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  if (std::none_of(schemes.begin(), schemes.end(), same)) return std::nullopt;
  // This can still be nullopt when the argument does not parse as a URL.
  return parse_non_special_url(argv[1]);
}

void DeepLinkService::take_startup_link(const std::vector<std::string>& argv) {
  if (auto link = link_from_arguments(argv, schemes_)) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::vector<std::string>{*link};
  }
}

// The lock is returned still held, so the caller keeps the mutex while acting on the new links.
std::unique_lock<std::mutex> DeepLinkService::replace_current(std::vector<std::string> links) {
  std::unique_lock<std::mutex> lock(mutex_);
  current_ = std::move(links);
  return lock;
}

std::optional<std::vector<std::string>> DeepLinkService::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void DeepLinkService::handle(const std::string& command, const nlohmann::json&, const UrlScope*, Responder responder) {
  if (command == "get_current") {
    auto links = current();
    // Resolves with null when no link has been set, and with a list otherwise.
    responder.resolve(links ? nlohmann::json(*links) : nlohmann::json());
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

}  // namespace qb
