// The credential commands against the real Secret Service. Run through
// run-keyring-tests, which gives them a private bus and an unlocked keyring
// that can show no prompt.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <csignal>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "lib/credentials.h"
#include "lib/dispatch.h"
#include "shell/worker_pool.h"

namespace qb {
namespace {

using nlohmann::json;

constexpr const char* kTarget = "desktop_jwt.kr.sorvanehold.desktopchat";

// Only the secret store is real. Every run and post hook calls its work on the spot, so a
// command's responder has fired before dispatch returns. The clipboard aborts, so a credential
// command that touched it would stop the run at once.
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
  void run_on_secret_thread(std::function<void()> work) override { work(); }
  void post_to_main(std::function<void()> task) override { task(); }

 private:
  // Each host, and so each test fixture, builds its own system store.
  std::unique_ptr<SecretStore> store_ = make_system_secret_store();
};

struct Answer {
  bool ok = false;
  json value;
  std::string error;
};

// The answer is captured by reference and read right after dispatch. That only works with a host
// that runs work inline, like KeyringHost. LoopKeyringHost answers later through the main loop, so
// its tests collect answers with Pending instead.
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
  // The table is made without free functions, so the literal key and the target are only borrowed
  // and never freed by it.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target));
  GError* error = nullptr;
  // SECRET_SEARCH_ALL returns every match rather than one, so a duplicate entry shows up in the
  // length check. SECRET_SEARCH_UNLOCK asks for locked items to be unlocked.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  GList* items = secret_service_search_sync(service, nullptr, attributes,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                            nullptr, &error);
  EXPECT_EQ(error, nullptr);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  // The caller owns the list and a reference to each item, and frees both with g_list_free_full
  // and g_object_unref.
  return items;
}

class Keyring : public ::testing::Test {
 protected:
  // Deleting first means each test starts with no entry, whatever an earlier test or run left
  // behind. This relies on a delete of a missing entry succeeding, which MissingEntriesAnswerNull
  // checks.
  void SetUp() override { ASSERT_TRUE(call(host, "secret_delete", {{"key", "desktop_jwt"}}).ok); }
  KeyringHost host;
};

TEST_F(Keyring, SaveThenLoadFindsTheEntryByItsTargetName) {
  Answer saved = call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", "eyJ.short.token"}});
  ASSERT_TRUE(saved.ok) << saved.error;
  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, "eyJ.short.token");

  // The search goes straight to the Secret Service by target. It checks that the product's store
  // filed exactly one item there, labelled with the target itself.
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
  // A second save must overwrite in place: one item, holding the later value.
  EXPECT_EQ(call(host, "secret_load", {{"key", "desktop_jwt"}}).value, "second");
  GList* items = items_for(kTarget);
  EXPECT_EQ(g_list_length(items), 1u);
  g_list_free_full(items, g_object_unref);
}

TEST_F(Keyring, EmptyAstralAndHangulTextsRoundTrip) {
  // The values cover the empty string, text outside the basic plane plus Hangul, and tabs and
  // newlines. Each must load back byte for byte as a JSON string.
  for (const char* value : {"", "😀 토큰 𝄞 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "a\nb\tc"}) {
    ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", value}}).ok);
    Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_TRUE(loaded.value.is_string()) << value;
    EXPECT_EQ(loaded.value.get<std::string>(), value);
  }
}

TEST_F(Keyring, LengthLimitRefusalKeepsTheEarlierValue) {
  // 1280 characters are accepted and 1281 refused, so the test pins both sides of the limit. It
  // also checks that the refused save left the stored value untouched.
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
  // The delete runs twice: removing an entry that is already gone still answers ok with null.
  for (int i = 0; i < 2; ++i) {
    Answer deleted = call(host, "secret_delete", {{"key", "desktop_jwt"}});
    EXPECT_TRUE(deleted.ok) << deleted.error;
    EXPECT_TRUE(deleted.value.is_null());
  }
}

TEST_F(Keyring, EntryThatIsNotTextIsAnEncodingError) {
  // Another program writes bytes that are not UTF-8 under the same target. Its schema is
  // spelled out here on purpose: the test plays that program, not the product's store.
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
  // The length 3 passes all three escaped bytes, including the zero, as the secret.
  SecretValue* value = secret_value_new("\xFF\xFE\x00", 3, "application/octet-stream");
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(kTarget));
  GError* error = nullptr;
  // The item must really be stored, or the failing load below would prove nothing.
  ASSERT_TRUE(secret_password_storev_binary_sync(&schema, attributes, nullptr, "odd", value, nullptr, &error));
  g_hash_table_unref(attributes);
  secret_value_unref(value);

  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  EXPECT_FALSE(loaded.ok);
  // A stored value that is not UTF-8 is refused with kBadEncodingText rather than passed on.
  EXPECT_EQ(loaded.error, kBadEncodingText);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// Run by CTest a second time with no session bus at all (see cmake/lib.cmake).
TEST(NoSessionBus, EveryCommandAnswersThatTheStoreCannotBeReached) {
  // This test only means something in the run that has no session bus, so it is skipped elsewhere.
  if (std::getenv("QB_KEYRING_NO_BUS") == nullptr) GTEST_SKIP() << "needs the no-bus run";
  KeyringHost host;
  for (const char* name : {"secret_save", "secret_load", "secret_delete"}) {
    Answer answer = call(host, name, {{"key", "desktop_jwt"}, {"value", "v"}});
    EXPECT_FALSE(answer.ok) << name;
    // rfind with a start of 0 is a starts-with check. Only the prefix is pinned, because the rest
    // of the text comes from the failed connection.
    EXPECT_EQ(answer.error.rfind("Couldn't access platform secure storage: ", 0), 0u) << name << ": " << answer.error;
  }
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

// Each call returns a new reference, which bus_call releases after its call.
GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  return bus;
}

// One call on the session bus; false (and a test failure) when it fails.
bool bus_call(const char* dest, const char* path, const char* interface, const char* method, GVariant* args,
              GVariant** reply = nullptr) {
  GDBusConnection* bus = session_bus();
  GError* error = nullptr;
  // The call waits up to 10000 ms, so a stalled service fails the test instead of hanging it.
  GVariant* result = g_dbus_connection_call_sync(bus, dest, path, interface, method, args, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  g_object_unref(bus);
  EXPECT_EQ(error, nullptr) << method << ": " << (error != nullptr ? error->message : "");
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  // With reply given, ownership of the result passes to the caller, who must unref it.
  if (reply != nullptr) {
    *reply = result;
  } else {
    g_variant_unref(result);
  }
  return true;
}

// The process that owns the Secret Service's name on this bus.
pid_t keyring_pid() {
  GVariant* reply = nullptr;
  if (!bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                g_variant_new("(s)", kSecrets), &reply)) {
    // 0 means the lookup failed; callers reject it with ASSERT_GT before sending any signal.
    return 0;
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

void lock_login_collection() {
  const char* paths[] = {kLogin, nullptr};
  // "^ao" builds the object-path array from the nullptr-terminated paths list.
  ASSERT_TRUE(bus_call(kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                       g_variant_new("(^ao)", paths)));
}

// Unlocks with the password the runner gave the keyring, as a login would:
// no prompt involved.
void unlock_login_collection() {
  GVariant* opened = nullptr;
  // A "plain" session takes an empty input and sends secrets unencrypted, so the password below
  // can go as raw bytes.
  ASSERT_TRUE(bus_call(kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                       g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened));
  gchar* session = nullptr;
  // The output variant is skipped; only the session's object path is kept, and it is freed at the
  // end.
  g_variant_get(opened, "(vo)", nullptr, &session);
  g_variant_unref(opened);
  const char* password = std::getenv("QB_KEYRING_PASSWORD");
  ASSERT_NE(password, nullptr) << "run-keyring-tests names the password";
  // The secret is (session, parameters, value, content type). A plain session needs empty
  // parameters.
  GVariant* secret =
      g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1), "text/plain");
  // EXPECT rather than ASSERT lets the function go on to free the session even when the unlock
  // fails.
  EXPECT_TRUE(bus_call(kSecrets, "/org/freedesktop/secrets",
                       "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                       g_variant_new("(o@(oayays))", kLogin, secret)));
  g_free(session);
}

TEST_F(Keyring, LockedCollectionAnswersErrorsAndKeepsTheEntry) {
  ASSERT_TRUE(call(host, "secret_save", {{"key", "desktop_jwt"}, {"value", "eyJ.kept"}}).ok);
  lock_login_collection();
  // The unlock prompt cannot be shown here, so the collection stays locked:
  // that is no "nothing stored" (null) and no "deleted" (null).
  for (const char* name : {"secret_load", "secret_delete", "secret_save"}) {
    // Each command gets both key and value, so one argument set serves all three.
    Answer answer = call(host, name, {{"key", "desktop_jwt"}, {"value", "eyJ.other"}});
    EXPECT_FALSE(answer.ok) << name << " answered " << answer.value;
    EXPECT_EQ(answer.error.rfind("Couldn't access platform secure storage: ", 0), 0u) << name << ": " << answer.error;
  }
  // Unlocking again lets later tests use the collection. It also shows the earlier entry survived
  // the failed delete and save.
  unlock_login_collection();
  Answer loaded = call(host, "secret_load", {{"key", "desktop_jwt"}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, "eyJ.kept");
}

// The host's own arrangement: the store's calls on one thread of their own,
// answers on the main loop.
class LoopKeyringHost : public KeyringHost {
 public:
  // A pool of one thread runs the store's calls one after another, in the order they were sent.
  void run_on_secret_thread(std::function<void()> work) override { secret_thread_.run(std::move(work)); }
  void post_to_main(std::function<void()> task) override {
    // The task is moved to the heap. The idle source runs it once, returning G_SOURCE_REMOVE, and
    // its destroy function then deletes the copy.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

 private:
  WorkerPool secret_thread_{1};
};

// Answers that arrive through the main loop, in the order they came.
struct Pending {
  std::vector<std::string> order;
  std::vector<Answer> answers;
  Responder responder(std::string name) {
    // The responder captures this, so Pending must outlive every command sent with it.
    return Responder([this, name = std::move(name)](CommandAnswer a) {
      order.push_back(name);
      answers.push_back({a.ok, std::move(a.value), std::move(a.error)});
    });
  }
};

TEST_F(Keyring, SlowStoreLeavesTheMainLoopTurningAndAnswersInOrder) {
  LoopKeyringHost loop_host;
  pid_t keyring = keyring_pid();
  ASSERT_GT(keyring, 0);

  // The service takes seconds to answer: its process is held still for 3 s.
  ASSERT_EQ(kill(keyring, SIGSTOP), 0);
  std::thread resume([keyring] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(keyring, SIGCONT);
  });

  Pending pending;
  auto send = [&](const std::string& name, json args) {
    EXPECT_TRUE(dispatch_native_command(loop_host, {name, std::move(args), pending.responder(name)}));
  };
  // All four queue on the single secret thread behind the stalled save.
  send("secret_save", {{"key", "desktop_jwt"}, {"value", "eyJ.slow"}});
  send("secret_load", {{"key", "desktop_jwt"}});
  send("secret_delete", {{"key", "desktop_jwt"}});
  send("secret_load", {{"key", "desktop_jwt"}});
  // Another command answers while the store is busy.
  send("system_idle_seconds", json::object());
  // This is checked before the main loop has turned once. The idle answer therefore came without
  // waiting on any queued store call.
  EXPECT_EQ(pending.order, std::vector<std::string>{"system_idle_seconds"});

  // Ticks counts 50 ms timer firings while only the idle answer is in. A 3 s stall gives about 60
  // of them, well over the 10 required.
  struct Ticks {
    int while_pending = 0;
    Pending* pending;
  } ticks{0, &pending};
  guint timer = g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Ticks*>(p);
        if (t->pending->order.size() == 1) ++t->while_pending;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  GMainContext* context = g_main_context_default();
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Blocking iterations always wake up, since the 50 ms timer fires. The 30 s cap ends the loop if
  // answers never come.
  while (pending.order.size() < 5 && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(context, TRUE);
  g_source_remove(timer);
  // Joining before any ASSERT ensures the service is resumed even when a check below returns
  // early.
  resume.join();

  // The timer kept firing while the service was still.
  EXPECT_GT(ticks.while_pending, 10);
  // The store's four answers arrive in sending order, after the idle answer.
  ASSERT_EQ(pending.order, (std::vector<std::string>{"system_idle_seconds", "secret_save", "secret_load",
                                                     "secret_delete", "secret_load"}));
  for (const Answer& a : pending.answers) EXPECT_TRUE(a.ok) << a.error;
  // Index 2 is the first load and sees the saved value; index 4 comes after the delete and sees
  // null.
  EXPECT_EQ(pending.answers[2].value, "eyJ.slow");
  EXPECT_TRUE(pending.answers[4].value.is_null());
}

TEST_F(Keyring, ACallCancelledAtExitGivesUpWhileTheServiceIsStill) {
  LoopKeyringHost loop_host;
  pid_t keyring = keyring_pid();
  ASSERT_GT(keyring, 0);
  ASSERT_EQ(kill(keyring, SIGSTOP), 0);
  std::atomic<bool> resumed{false};
  std::thread resume([keyring, &resumed] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    resumed = true;
    kill(keyring, SIGCONT);
  });

  Pending pending;
  EXPECT_TRUE(dispatch_native_command(loop_host, {"secret_load", {{"key", "desktop_jwt"}}, pending.responder("load")}));
  // The cancel comes right after dispatch, while the frozen service still holds the load.
  loop_host.secret_store().cancel_pending();
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pending.order.empty() && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(g_main_context_default(), TRUE);
  }
  // This is read before the join, since the join waits out the 3 s. It shows the answer arrived
  // while the service was still frozen.
  const bool answered_while_still = !resumed;
  resume.join();

  ASSERT_EQ(pending.answers.size(), 1u);
  EXPECT_TRUE(answered_while_still);
  // A cancelled call answers with a failure, not with null.
  EXPECT_FALSE(pending.answers[0].ok);
}

}  // namespace
}  // namespace qb
