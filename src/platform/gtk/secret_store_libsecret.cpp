// The Secret Service (libsecret): one item per target name, found by a schema
// with the target name as its only attribute; the secret is the UTF-8 text.
#include <libsecret/secret.h>

#include "platform/secret_store.h"

namespace qb {
namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "kr.sorvanehold.desktopchat.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

GHashTable* attributes_for(const std::string& target) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  return attributes;
}

// No session bus, no service, or no unlocked collection: the store cannot be
// reached at all, as opposed to an operation failing.
bool is_unavailable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
      case G_DBUS_ERROR_UNKNOWN_METHOD: return true;
      default: return false;
    }
  }
  return error->domain == SECRET_ERROR &&
         (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT);
}

SecretOutcome outcome_of(GError* error) {
  SecretOutcome outcome;
  outcome.status = is_unavailable(error) ? SecretStatus::unavailable : SecretStatus::failure;
  outcome.detail = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return outcome;
}

class LibsecretStore final : public SecretStore {
 public:
  SecretOutcome save(const SecretEntry& entry, std::string_view value) override {
    // secret_value_new copies into the library's wiped, non-swappable memory.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GHashTable* attributes = attributes_for(entry.target);
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(credential_schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                         entry.target.c_str(), secret, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    if (error != nullptr) return outcome_of(error);
    if (!stored) return {SecretStatus::failure, "the item was not stored"};
    return {};
  }

  SecretOutcome load(const std::string& target, WipedString& value) override {
    GHashTable* attributes = attributes_for(target);
    GError* error = nullptr;
    SecretValue* secret = secret_password_lookupv_binary_sync(credential_schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    if (secret == nullptr) return {SecretStatus::not_found, {}};
    gsize length = 0;
    const gchar* data = secret_value_get(secret, &length);
    SecretOutcome outcome;
    if (!g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
      outcome.status = SecretStatus::bad_encoding;
    } else {
      value.assign(data, length);
    }
    secret_value_unref(secret);
    return outcome;
  }

  SecretOutcome remove(const std::string& target) override {
    GHashTable* attributes = attributes_for(target);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(credential_schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    return {removed ? SecretStatus::ok : SecretStatus::not_found, {}};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace qb
