#include "shell/services/deep_link.h"

#include "single_instance.h"

namespace qb {

void DeepLinkService::take_startup_link(const std::vector<std::string>& argv) {
  if (auto link = link_from_arguments(argv, schemes_)) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::vector<std::string>{*link};
  }
}

std::unique_lock<std::mutex> DeepLinkService::replace_current(std::vector<std::string> links) {
  std::unique_lock<std::mutex> lock(mutex_);
  current_ = std::move(links);
  return lock;
}

std::optional<std::vector<std::string>> DeepLinkService::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void DeepLinkService::handle(const std::string& command, const nlohmann::json&, const UrlScope*,
                             Responder responder) {
  if (command == "get_current") {
    auto links = current();
    responder.resolve(links ? nlohmann::json(*links) : nlohmann::json());
  } else {
    responder.reject(not_supported_text(key(), command));
  }
}

}  // namespace qb
