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
  LibsecretStore() : cancellable_(g_cancellable_new()) {}
  ~LibsecretStore() override { g_object_unref(cancellable_); }
  LibsecretStore(const LibsecretStore&) = delete;
  LibsecretStore& operator=(const LibsecretStore&) = delete;

  void cancel_pending() override { g_cancellable_cancel(cancellable_); }

  SecretOutcome save(const SecretEntry& entry, std::string_view value) override {
    // secret_value_new copies into the library's wiped, non-swappable memory.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GHashTable* attributes = attributes_for(entry.target);
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(credential_schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                         entry.target.c_str(), secret, cancellable_, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(secret);
    if (error != nullptr) return outcome_of(error);
    if (!stored) return {SecretStatus::failure, "the item was not stored"};
    return {};
  }

  SecretOutcome load(const std::string& target, WipedString& value) override {
    GHashTable* attributes = attributes_for(target);
    GError* error = nullptr;
    SecretValue* secret = secret_password_lookupv_binary_sync(credential_schema(), attributes, cancellable_, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    if (secret == nullptr) return missing_or_locked(target);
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
    gboolean removed = secret_password_clearv_sync(credential_schema(), attributes, cancellable_, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    if (removed) return {};
    return missing_or_locked(target);
  }

  // A search that neither unlocks nor loads: no prompt, and the secret stays in the store.
  SecretOutcome find(const std::string& target) override {
    GHashTable* attributes = attributes_for(target);
    GError* error = nullptr;
    GList* items =
        secret_password_searchv_sync(credential_schema(), attributes, SECRET_SEARCH_NONE, cancellable_, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    if (items == nullptr) return {SecretStatus::not_found, {}};
    g_list_free_full(items, g_object_unref);
    return {};
  }

 private:
  // Lookup and clear report "nothing" both when there is no item and when the
  // item sits in a collection that stayed locked (no prompt could be shown,
  // or the member refused it). A search that unlocks nothing tells them apart.
  SecretOutcome missing_or_locked(const std::string& target) {
    GHashTable* attributes = attributes_for(target);
    GError* error = nullptr;
    GList* items =
        secret_password_searchv_sync(credential_schema(), attributes, SECRET_SEARCH_ALL, cancellable_, &error);
    g_hash_table_unref(attributes);
    if (error != nullptr) return outcome_of(error);
    if (items == nullptr) return {SecretStatus::not_found, {}};
    g_list_free_full(items, g_object_unref);
    return {SecretStatus::unavailable, "the collection that holds the entry is locked"};
  }

  GCancellable* cancellable_;
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace qb
