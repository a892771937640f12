// The credential commands against the real Secret Service. Run through
// run-keyring-tests, which gives them a private bus and an unlocked keyring.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "lib/credentials.h"
#include "lib/dispatch.h"

namespace qb {
namespace {

using nlohmann::json;

constexpr const char* kTarget = "desktop_jwt.kr.sorvanehold.desktopchat";

class KeyringHost : public NativeHost {
 public:
  std::string app_identifier() override { return "kr.sorvanehold.desktopchat"; }
  SecretStore& secret_store() override { return *store_; }
  Clipboard& clipboard() override { std::abort(); }
  platform::MainWindow* main_window() override { return nullptr; }
  const RgbaImage* default_window_icon() override { return nullptr; }
  TrayIcon* tray_icon() override { return nullptr; }
  std::optional<double> idle_seconds() override { return std::nullopt; }
  std::optional<std::vector<std::string>> link_schemes() override { return std::nullopt; }
  void replace_current_links_and_emit(const std::vector<std::string>&) override {}
  void run_on_worker(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }

 private:
  std::unique_ptr<SecretStore> store_ = make_system_secret_store();
};

struct Answer {
  bool ok = false;
  json value;
  std::string error;
};

Answer call(NativeHost& host, const std::string& name, json args) {
  Answer answer;
  NativeRequest request{name, std::move(args), Responder([&](CommandAnswer a) {
                          answer = {a.ok, std::move(a.value), std::move(a.error)};
                        })};
  EXPECT_TRUE(dispatch_native_command(host, std::move(request)));
  return answer;
}

// Items whose target attribute is `target`, whoever wrote them.
GList* items_for(const char* target) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target));
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  GList* items = secret_service_search_sync(service, nullptr, attributes,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                            nullptr, &error);
  EXPECT_EQ(error, nullptr);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return items;
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(call(host, "secret_delete", {{"key", "desktop_jwt"}}).ok); }
  KeyringHost host;
};

TEST_F(Keyring, SaveThenLoadFindsTheEntryByItsTargetName) {
  Answer saved = call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", "eyJ.short.token"}});
  ASSERT_TRUE(saved.ok) << saved.error;
  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, "eyJ.short.token");

  GList* items = items_for(kTarget);
  ASSERT_EQ(g_list_length(items), 1u);
  gchar* label = secret_item_get_label(SECRET_ITEM(items->data));
  EXPECT_STREQ(label, kTarget);
  g_free(label);
  g_list_free_full(items, g_object_unref);
}

TEST_F(Keyring, SavingAgainReplacesTheOneEntry) {
  ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", "first"}}).ok);
  ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", "second"}}).ok);
  EXPECT_EQ(call(host, "secret_load", {{"key", "desktop_jwt"}}).value, "second");
  GList* items = items_for(kTarget);
  EXPECT_EQ(g_list_length(items), 1u);
  g_list_free_full(items, g_object_unref);
}

TEST_F(Keyring, EmptyAstralAndHangulTextsRoundTrip) {
  for (const char* value : {"", "😀 토큰 𝄞 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "a\nb\tc"}) {
    ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", value}}).ok);
    Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_TRUE(loaded.value.is_string()) << value;
    EXPECT_EQ(loaded.value.get<std::string>(), value);
  }
}

TEST_F(Keyring, LengthLimitRefusalKeepsTheEarlierValue) {
  ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", std::string(1280, 'x')}}).ok);
  Answer refused = call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", std::string(1281, 'y')}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(call(host, "secret_load", {{"key", "desktop_jwt"}}).value, std::string(1280, 'x'));
}

TEST_F(Keyring, MissingEntriesAnswerNull) {
  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  EXPECT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.value.is_null());
  for (int i = 0; i < 2; ++i) {
    Answer deleted = call(host, "secret_delete", {{"key", "desktop_jwt"}});
    EXPECT_TRUE(deleted.ok) << deleted.error;
    EXPECT_TRUE(deleted.value.is_null());
  }
}

TEST_F(Keyring, EntryThatIsNotTextIsAnEncodingError) {
  // Another program writes bytes that are not UTF-8 under the same target.
  static const SecretSchema schema = {
      "kr.sorvanehold.desktopchat.Credential",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  SecretValue* value = secret_value_new("\xFF\xFE\x00", 3, "application/octet-stream");
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(kTarget));
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_storev_binary_sync(&schema, attributes, nullptr, "odd", value, nullptr, &error));
  g_hash_table_unref(attributes);
  secret_value_unref(value);

  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.error, kBadEncodingText);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// Run by CTest a second time with no session bus at all (see cmake/lib.cmake).
TEST(NoSessionBus, EveryCommandAnswersThatTheStoreCannotBeReached) {
  if (std::getenv("QB_KEYRING_NO_BUS") == nullptr) GTEST_SKIP() << "needs the no-bus run";
  KeyringHost host;
  for (const char* name : {"secret_save", "secret_load", "secret_delete"}) {
    Answer answer = call(host, name, {{"key", "desktop_jwt"}, {"value", "v"}});
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error.rfind("Couldn't access platform secure storage: ", 0), 0u) << name << ": " << answer.error;
  }
}

}  // namespace
}  // namespace qb
