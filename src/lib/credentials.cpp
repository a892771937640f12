#include "lib/credentials.h"

#include <cstddef>
#include <optional>

#include "base/utf8.h"
#include "base/wiped_string.h"

namespace qb {
namespace {

// The credential layer's size limits (UTF-8 bytes; the value in UTF-16 bytes).
constexpr std::size_t kUserLimit = 513;
constexpr std::size_t kTargetLimit = 32767;
constexpr std::size_t kCommentLimit = 256;
constexpr std::size_t kValueLimit = 2560;

constexpr std::string_view kComment = "sorvanehold credential layer 1";
static_assert(kComment.size() <= kCommentLimit);

std::string too_long(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " + std::to_string(limit) +
         " chars";
}

struct Checked {
  SecretEntry entry;
  std::optional<std::string> error;
};

// Forms the entry and checks the limits every command shares.
Checked form_entry(std::string_view identifier, std::string_view key) {
  Checked c;
  c.entry.user = std::string(key);
  c.entry.target = credential_target(key, identifier);
  c.entry.comment = std::string(kComment);
  if (c.entry.user.size() > kUserLimit) {
    c.error = too_long("user", kUserLimit);
  } else if (c.entry.target.size() > kTargetLimit) {
    c.error = too_long("target", kTargetLimit);
  }
  return c;
}

std::string store_error_text(const SecretOutcome& outcome) {
  switch (outcome.status) {
    case SecretStatus::not_found: return std::string(kNoEntryText);
    case SecretStatus::bad_encoding: return std::string(kBadEncodingText);
    case SecretStatus::unavailable: return "Couldn't access platform secure storage: " + outcome.detail;
    default: return "Platform secure storage failure: " + outcome.detail;
  }
}

}  // namespace

std::string credential_target(std::string_view key, std::string_view identifier) {
  std::string target;
  target.reserve(key.size() + 1 + identifier.size());
  target.append(key);
  target += '.';
  target.append(identifier);
  return target;
}

CommandAnswer secret_save(SecretStore& store, std::string_view identifier, std::string_view key,
                          std::string_view value) {
  Checked c = form_entry(identifier, key);
  if (c.error) return CommandAnswer::failure(*c.error);
  // The limit holds for the value as UTF-16, whatever form the store keeps.
  if (utf16_length(value) * 2 > kValueLimit) {
    return CommandAnswer::failure(too_long("password encoded as UTF-16", kValueLimit));
  }
  SecretOutcome outcome = store.save(c.entry, value);
  if (outcome.status == SecretStatus::ok) return CommandAnswer::success();
  return CommandAnswer::failure(store_error_text(outcome));
}

CommandAnswer secret_load(SecretStore& store, std::string_view identifier, std::string_view key) {
  Checked c = form_entry(identifier, key);
  if (c.error) return CommandAnswer::failure(*c.error);
  WipedString value;
  SecretOutcome outcome = store.load(c.entry.target, value);
  if (outcome.status == SecretStatus::not_found) return CommandAnswer::success();
  if (outcome.status != SecretStatus::ok) return CommandAnswer::failure(store_error_text(outcome));
  return CommandAnswer::secret_value(nlohmann::json(std::string(value.view())));
}

std::optional<bool> secret_stored(SecretStore& store, std::string_view identifier, std::string_view key) {
  Checked c = form_entry(identifier, key);
  if (c.error) return std::nullopt;
  SecretOutcome outcome = store.find(c.entry.target);
  if (outcome.status == SecretStatus::ok) return true;
  if (outcome.status == SecretStatus::not_found) return false;
  return std::nullopt;
}

CommandAnswer secret_delete(SecretStore& store, std::string_view identifier, std::string_view key) {
  Checked c = form_entry(identifier, key);
  if (c.error) return CommandAnswer::failure(*c.error);
  SecretOutcome outcome = store.remove(c.entry.target);
  if (outcome.status == SecretStatus::ok || outcome.status == SecretStatus::not_found) {
    return CommandAnswer::success();
  }
  return CommandAnswer::failure(store_error_text(outcome));
}

}  // namespace qb
