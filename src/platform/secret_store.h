// The system's credential store, one secret text per target name.
// Callers check every length limit first; a store only moves bytes. A call
// may wait for the member (an unlock prompt), so callers keep it off the main
// loop.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/wiped_string.h"

namespace qb {

struct SecretEntry {
  std::string target;   // the name that finds the entry: "<key>.<identifier>"
  std::string user;     // the key
  std::string comment;  // a short fixed text naming the credential layer
};

enum class SecretStatus {
  ok,
  not_found,     // no entry for the target
  unavailable,   // no store for this session (no bus, no unlocked collection)
  failure,       // any other error of the store
  bad_encoding,  // the stored bytes are not validly encoded text
};

struct SecretOutcome {
  SecretStatus status = SecretStatus::ok;
  std::string detail;  // the store's own name for the error, e.g. a GError message
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Writes or replaces the entry's secret (UTF-8 text).
  virtual SecretOutcome save(const SecretEntry& entry, std::string_view value) = 0;
  // Reads the secret into `value` (wiped on release); not_found when absent.
  virtual SecretOutcome load(const std::string& target, WipedString& value) = 0;
  // Removes the entry; not_found when there was none.
  virtual SecretOutcome remove(const std::string& target) = 0;
  // Whether the entry exists (ok) or not (not_found). Stores that can tell without reading
  // the secret, or unlocking anything, do so.
  virtual SecretOutcome find(const std::string& target) {
    WipedString value;
    return load(target, value);
  }
  // Makes a call under way on another thread give up (at exit, while a
  // prompt may still be waiting for the member). Callable from any thread.
  virtual void cancel_pending() {}
};

// The store of this platform (the Secret Service on Linux).
std::unique_ptr<SecretStore> make_system_secret_store();

}  // namespace qb
