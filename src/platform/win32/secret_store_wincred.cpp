// The Windows credential store: one generic credential per target, the
// secret as UTF-16 little-endian without a terminating zero.
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <vector>

#include "base/utf8.h"
#include "base/wiped_string.h"
#include "platform/secret_store.h"
#include "platform/win32/text_win32.h"

namespace qb {
namespace {

// Names four codes by their constant; any other gives its number, e.g. code 5 gives "Windows error
// code 5".
std::string error_name(DWORD code) {
  switch (code) {
    case ERROR_NO_SUCH_LOGON_SESSION: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case ERROR_INVALID_PARAMETER: return "Windows ERROR_INVALID_PARAMETER";
    case ERROR_INVALID_FLAGS: return "Windows ERROR_INVALID_FLAGS";
    case ERROR_BAD_USERNAME: return "Windows ERROR_BAD_USERNAME";
    default: return "Windows error code " + std::to_string(code);
  }
}

// Must run straight after the failing Cred call, before anything else can change the thread's last
// error. A missing credential is not_found with no text, a missing logon session is unavailable,
// and everything else is failure.
SecretOutcome from_last_error() {
  DWORD code = GetLastError();
  if (code == ERROR_NOT_FOUND) return {SecretStatus::not_found, {}};
  if (code == ERROR_NO_SUCH_LOGON_SESSION) return {SecretStatus::unavailable, error_name(code)};
  return {SecretStatus::failure, error_name(code)};
}

// UTF-16 of a secret in memory that is zeroed before it is released.
class WipedWide {
 public:
  explicit WipedWide(std::string_view utf8) {
    // Reserved to the exact length, so the buffer never moves and leaves a copy behind.
    units_.reserve(utf16_length(utf8));
    append_utf16(units_, utf8);
  }
  WipedWide(const WipedWide&) = delete;
  WipedWide& operator=(const WipedWide&) = delete;
  // Wipes the whole capacity rather than the size, so no part of the buffer keeps secret units.
  ~WipedWide() { wipe_bytes(units_.data(), units_.capacity() * sizeof(wchar_t)); }
  BYTE* bytes() { return reinterpret_cast<BYTE*>(units_.data()); }
  DWORD byte_size() const { return static_cast<DWORD>(units_.size() * sizeof(wchar_t)); }

 private:
  std::vector<wchar_t> units_;
};

class CredentialStore : public SecretStore {
 public:
  // The record points into the local target, user and comment strings and the blob, so all of them
  // must live until CredWriteW returns. A generic credential is keyed by its target, so saving
  // under an existing target replaces it.
  SecretOutcome save(const SecretEntry& entry, std::string_view value) override {
    std::wstring target = win32::widen(entry.target);
    std::wstring user = win32::widen(entry.user);
    std::wstring comment = win32::widen(entry.comment);
    WipedWide blob(value);
    CREDENTIALW record{};
    record.Type = CRED_TYPE_GENERIC;
    record.Flags = 0;
    record.TargetName = target.data();
    record.UserName = user.data();
    record.TargetAlias = nullptr;
    record.Comment = comment.data();
    record.Persist = CRED_PERSIST_ENTERPRISE;
    record.CredentialBlobSize = blob.byte_size();
    // An empty secret is stored as size 0 with no blob pointer.
    record.CredentialBlob = blob.byte_size() ? blob.bytes() : nullptr;
    if (!CredWriteW(&record, 0)) return from_last_error();
    return {};
  }

  SecretOutcome load(const std::string& target, WipedString& value) override {
    std::wstring name = win32::widen(target);
    PCREDENTIALW record = nullptr;
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &record)) return from_last_error();
    SecretOutcome outcome;
    DWORD size = record->CredentialBlobSize;
    BYTE* blob = record->CredentialBlob;
    // An odd byte count cannot be whole UTF-16 units, so it is bad_encoding without any decoding.
    if (size % 2 != 0) {
      outcome = {SecretStatus::bad_encoding, {}};
    } else {
      std::string text;
      std::wstring_view units(reinterpret_cast<const wchar_t*>(blob), size / 2);
      // Size 0 assigns an empty value. Otherwise an unpaired surrogate, such as a lone 0xD800
      // unit, makes the result bad_encoding and leaves value untouched.
      if (size == 0 || win32::narrow_strict(units, text)) {
        value.assign(text);
      } else {
        outcome = {SecretStatus::bad_encoding, {}};
      }
      // The temporary UTF-8 copy is wiped whether or not it was used.
      wipe_bytes(text.data(), text.capacity());
    }
    // The store's own copy of the secret is wiped before CredFree hands its memory back.
    if (blob) wipe_bytes(blob, size);
    CredFree(record);
    return outcome;
  }

  // Deleting a credential that does not exist reports not_found through from_last_error.
  SecretOutcome remove(const std::string& target) override {
    std::wstring name = win32::widen(target);
    if (!CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0)) return from_last_error();
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<CredentialStore>(); }

}  // namespace qb
