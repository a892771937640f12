// The bodies of secret_save, secret_load and secret_delete: one secret text
// per key in the system's credential store, under "<key>.<identifier>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/command.h"
#include "platform/secret_store.h"

namespace qb {

// Error texts the page may receive (it never parses them).
inline constexpr std::string_view kNoEntryText = "No matching entry found in secure storage";
inline constexpr std::string_view kBadEncodingText = "The data in secure storage is not a validly encoded text";

// "<key>.<identifier>", the name that finds the entry.
std::string credential_target(std::string_view key, std::string_view identifier);

CommandAnswer secret_save(SecretStore& store, std::string_view identifier, std::string_view key,
                          std::string_view value);
CommandAnswer secret_load(SecretStore& store, std::string_view identifier, std::string_view key);
CommandAnswer secret_delete(SecretStore& store, std::string_view identifier, std::string_view key);

// Whether a secret is stored under the key, never the secret itself; nothing when the store
// cannot tell.
std::optional<bool> secret_stored(SecretStore& store, std::string_view identifier, std::string_view key);

}  // namespace qb
