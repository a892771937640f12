// The tray icon, its menu and the idle time against real D-Bus and a real X
// display: a private session bus with a StatusNotifierWatcher of the test's
// own, driven the way a tray host drives an item. Run through run-desktop-tests.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include "../main_loop_spin.h"
#include "lib/tray_menu.h"
#include "platform/gtk/colour_scheme_gtk.h"
#include "platform/idle.h"
#include "platform/launcher_entry.h"
#include "tray_host.h"

namespace qb {
namespace {

using test_support::FakeWatcher;

using testing::spin_for;
using testing::spin_until;

// What the tray asked of the program.
struct Recorder {
  // Counts the show-window requests; each exit code and each forwarded event, with its name and
  // JSON payload, is kept in order in the two vectors below.
  int shown = 0;
  std::vector<int> exits;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  // The three lambdas capture this, so the Recorder has to outlive any tray built from its
  // routing.
  TrayRouting routing() {
    return {[this] { ++shown; }, [this](int code) { exits.push_back(code); },
            [this](const std::string& e, const nlohmann::json& p) { events.emplace_back(e, p); }};
  }
};

RgbaImage two_by_one() {
  RgbaImage image;
  image.width = 2;
  image.height = 1;
  // The first pixel is 0x10, 0x20, 0x30 with alpha 0x40 and the second is opaque red, so the
  // IconPixmap check can see the alpha byte move to the front.
  image.pixels = {0x10, 0x20, 0x30, 0x40, 0xff, 0x00, 0x00, 0xff};
  return image;
}

// A second connection of the test: the tray host's side of the bus.
class TrayHostSide {
 public:
  TrayHostSide() {
    // Opens a second, separate connection to the same session bus, registered with the bus daemon
    // under its own unique name, so the test's calls reach the item from another peer, the way a
    // tray host's would.
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus_ = g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
    g_free(address);
  }
  ~TrayHostSide() {
    // bus_ stays null when the connection could not be made.
    if (bus_) g_object_unref(bus_);
  }

  // The reply, or null with `error` set; the item answers on this thread's loop.
  GVariant* call(const std::string& dest, const char* path, const char* iface, const char* method, GVariant* params,
                 std::string* error = nullptr) {
    // The callback writes into this stack object through a raw pointer; the function does not
    // return until done is set, so the object is still alive whenever the callback runs.
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } pending;
    // The call is made asynchronously and the loop is spun because a blocking call would not run
    // this thread's main loop while it waits; the timeout is 5000 ms, and on any failure reply
    // stays null while the error's message is kept.
    g_dbus_connection_call(
        bus_, dest.c_str(), path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* failure = nullptr;
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure) {
            p->error = failure->message;
            g_error_free(failure);
          }
          p->done = true;
        },
        &pending);
    spin_until([&] { return pending.done; });
    if (error) *error = pending.error;
    return pending.reply;
  }

  GVariant* property(const std::string& dest, const char* path, const char* iface, const char* name) {
    // Properties.Get replies with a tuple holding one variant; the inner value is unwrapped and
    // handed to the caller, who must unref it, and null comes back when the call fails.
    GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // The "(v)" format hands out a new reference to the inner value, so it stays valid after the
    // reply is unreffed on the next line.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  GDBusConnection* bus() { return bus_; }

 private:
  GDBusConnection* bus_ = nullptr;
};

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runner sets QB_DESKTOP_PRIVATE_BUS; when it is missing every test fails here, before any
    // name is taken on the bus.
    if (!g_getenv("QB_DESKTOP_PRIVATE_BUS")) GTEST_FAIL() << "run through run-desktop-tests: it needs its own bus";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }
};

class Tray : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    // Nothing is set up when the base SetUp skipped the test.
    if (IsSkipped()) return;
    watcher_ = std::make_unique<FakeWatcher>();
    // The watcher must own its name before build_tray runs, so that the item registers with it at
    // once.
    ASSERT_TRUE(watcher_->owns_name());
    RgbaImage icon = two_by_one();
    icon_ = build_tray(&icon, "kr.sorvanehold.desktopchat", recorder_.routing());
    ASSERT_NE(icon_, nullptr);
    // This is checked without spinning, so the item's registration has to be complete by the time
    // build_tray returns.
    ASSERT_EQ(watcher_->items().size(), 1u);
    // The name the item registered under; every host call and property read in this fixture is
    // addressed to it.
    item_ = watcher_->items()[0];
  }
  void TearDown() override {
    // The icon is destroyed first and the watcher second, the reverse of the order SetUp made them
    // in.
    icon_.reset();
    watcher_.reset();
  }

  // dbusmenu id of the entry labelled `label`, searching the whole layout.
  int menu_id(const std::string& label) {
    // GetLayout from the root (id 0), to unlimited depth (-1), with an empty property list, which
    // asks for every property; child 1 of the reply is the root node, after the layout revision.
    GVariant* reply = host_.call(item_, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    int found = -1;
    // A std::function is used so that the lambda can call itself; each child arrives boxed in a
    // variant and has to be unwrapped before the recursion.
    std::function<void(GVariant*)> walk = [&](GVariant* node) {
      gint32 id = 0;
      GVariant* props = nullptr;
      GVariant* children = nullptr;
      g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
      const char* text = nullptr;
      // When labels repeat, the last match in depth-first order wins, and -1 is returned when
      // nothing matches or the call failed.
      if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
      for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        walk(child);
        g_variant_unref(child);
        g_variant_unref(boxed);
      }
      g_variant_unref(props);
      g_variant_unref(children);
    };
    if (reply) {
      GVariant* layout = g_variant_get_child_value(reply, 1);
      walk(layout);
      g_variant_unref(layout);
      g_variant_unref(reply);
    }
    return found;
  }

  std::string click(int id, const char* event = "clicked") {
    std::string error;
    // An Event call carries the item id, the event name, an int32 0 as its data and a timestamp of
    // 0; the returned string is the D-Bus error message, empty on success.
    GVariant* reply = host_.call(item_, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u), &error);
    if (reply) g_variant_unref(reply);
    return error;
  }

  std::string tooltip_text() {
    GVariant* tip = host_.property(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
    if (!tip) return "<none>";
    const char* title = nullptr;
    // ToolTip is icon name, icon pixmaps, title and description; only the title is read, and it is
    // copied before the variant that owns it is unreffed.
    g_variant_get(tip, "(&sa(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
    std::string text = title;
    g_variant_unref(tip);
    return text;
  }

  std::unique_ptr<FakeWatcher> watcher_;
  // Connects in its constructor, before SetUp runs, and is destroyed after the icon and the
  // watcher, which TearDown has already reset.
  TrayHostSide host_;
  Recorder recorder_;
  std::unique_ptr<TrayIcon> icon_;
  std::string item_;
};

// One line per entry: "label" for items and submenus (children indented), "-" for separators.
void describe(GVariant* node, int depth, std::vector<std::string>& out) {
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The root node at depth 0 gives no line of its own; depth 1 gets no indent and depth 2 one
  // space, so the submenu's children come out with a single leading space.
  g_variant_get(node, "(i@a{sv}@av)", nullptr, &props, &children);
  const char* type = nullptr;
  const char* label = nullptr;
  gboolean enabled = FALSE;
  if (depth > 0) {
    if (g_variant_lookup(props, "type", "&s", &type) && std::string(type) == "separator") {
      out.push_back(std::string(depth - 1, ' ') + "-");
    } else {
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "enabled", "b", &enabled);
      // A missing label prints "?"; because enabled defaults to FALSE, an entry that lacks the
      // property is also shown with " (off)".
      out.push_back(std::string(depth - 1, ' ') + (label ? label : "?") + (enabled ? "" : " (off)"));
    }
  }
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    describe(child, depth + 1, out);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
}

TEST_F(Tray, TheHostReadsTheMenuTableAndTheIcon) {
  GVariant* reply = host_.call(item_, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(reply, nullptr);
  GVariant* layout = g_variant_get_child_value(reply, 1);
  std::vector<std::string> lines;
  describe(layout, 0, lines);
  g_variant_unref(layout);
  g_variant_unref(reply);
  // The four indented lines are the submenu's children; no line ends in " (off)", so every entry
  // in the layout must be enabled.
  EXPECT_EQ(lines, (std::vector<std::string>{"열기", "-", "알림 일시정지", " 30분", " 1시간", " 오늘 하루",
                                             " 다시 켤 때까지", "알림 다시 켜기", "-", "로그아웃", "종료"}));

  GVariant* version = host_.property(item_, "/MenuBar", "com.canonical.dbusmenu", "Version");
  ASSERT_NE(version, nullptr);
  // The menu must report dbusmenu version 3.
  EXPECT_EQ(g_variant_get_uint32(version), 3u);
  g_variant_unref(version);

  GVariant* menu = host_.property(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  // The window icon's pixels, as ARGB in network order.
  GVariant* pixmaps = host_.property(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  gsize n = 0;
  // The byte array is read in place with an element size of 1; n is its length in bytes.
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(argb, argb + n),
            (std::vector<std::uint8_t>{0x40, 0x10, 0x20, 0x30, 0xff, 0xff, 0x00, 0x00}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
}

TEST_F(Tray, MenuChoicesOpenQuitOrGoToThePage) {
  // The open entry shows the window directly and forwards no event.
  EXPECT_EQ(click(menu_id("열기")), "");
  EXPECT_EQ(recorder_.shown, 1);
  EXPECT_TRUE(recorder_.events.empty());

  // Each label is paired with the action expected in its "tray" event; they are clicked in this
  // order, so events[i] pairs with forwarded[i].
  const std::pair<const char*, const char*> forwarded[] = {
      {"30분", "snooze:30m"},           {"1시간", "snooze:1h"},
      {"오늘 하루", "snooze:today"},    {"다시 켤 때까지", "snooze:untilOn"},
      {"알림 다시 켜기", "snooze:off"}, {"로그아웃", "logout"},
  };
  for (const auto& [label, action] : forwarded) EXPECT_EQ(click(menu_id(label)), "") << label;
  ASSERT_EQ(recorder_.events.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(recorder_.events[i].first, "tray");
    EXPECT_EQ(recorder_.events[i].second, (nlohmann::json{{"action", forwarded[i].second}}));
  }

  // Hovering and opening the submenu choose nothing.
  EXPECT_EQ(click(menu_id("로그아웃"), "hovered"), "");
  // A click on the submenu entry itself forwards nothing either, so the count stays at six.
  EXPECT_EQ(click(menu_id("알림 일시정지")), "");
  EXPECT_EQ(recorder_.events.size(), 6u);
  EXPECT_NE(click(999), "");  // no such item: an error for the host, nothing for us

  EXPECT_TRUE(recorder_.exits.empty());
  EXPECT_EQ(click(menu_id("종료")), "");
  // The quit entry asks for exit code 0 and does not show the window.
  EXPECT_EQ(recorder_.exits, std::vector<int>{0});
  EXPECT_EQ(recorder_.shown, 1);
}

TEST_F(Tray, LeftClickActivateShowsTheWindowOtherButtonsDoNot) {
  // SecondaryActivate and ContextMenu must both succeed at 10,10, yet neither shows the window;
  // only Activate does.
  GVariant* r = host_.call(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
                           g_variant_new("(ii)", 10, 10));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = host_.call(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                 g_variant_new("(ii)", 10, 10));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  EXPECT_EQ(recorder_.shown, 0);
  r = host_.call(item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  EXPECT_EQ(recorder_.shown, 1);
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(Tray, TheTooltipReadsBackAndTheHostHearsOfEachChange) {
  EXPECT_EQ(tooltip_text(), "소르바네홀드 채팅");
  int changes = 0;
  guint subscription = g_dbus_connection_signal_subscribe(
      host_.bus(), item_.c_str(), "org.kde.StatusNotifierItem", "NewToolTip", "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
        ++*static_cast<int*>(data);
      },
      &changes, nullptr);
  // Gives the subscription's match rule time to reach the bus before the first change, so that the
  // first NewToolTip is not missed.
  spin_for(50);
  // set_tooltip is expected to return false; each change must then be followed by exactly one
  // NewToolTip, counted up to one and then two.
  EXPECT_FALSE(icon_->set_tooltip("소르바네홀드 채팅 — 안 읽은 메시지 3개"));
  EXPECT_TRUE(spin_until([&] { return changes == 1; }));
  EXPECT_EQ(tooltip_text(), "소르바네홀드 채팅 — 안 읽은 메시지 3개");
  EXPECT_FALSE(icon_->set_tooltip(""));
  EXPECT_TRUE(spin_until([&] { return changes == 2; }));
  EXPECT_EQ(tooltip_text(), "");
  g_dbus_connection_signal_unsubscribe(host_.bus(), subscription);
}

// The watcher's name losing its owner is a tray host gone: the window can no
// longer be hidden into the tray. A new watcher gets the same item again.
TEST_F(Tray, AWatcherThatGoesLeavesNoHostAndANewOneGetsTheItemAgain) {
  EXPECT_TRUE(icon_->host_present());
  EXPECT_TRUE(tray_can_show_window(icon_.get()));
  // Destroying the watcher gives up its name, and the icon has to notice that the owner vanished.
  watcher_.reset();
  EXPECT_TRUE(spin_until([&] { return !icon_->host_present(); }));
  EXPECT_FALSE(tray_can_show_window(icon_.get()));
  spin_for(100);
  watcher_ = std::make_unique<FakeWatcher>();
  ASSERT_TRUE(watcher_->owns_name());
  EXPECT_TRUE(spin_until([&] { return watcher_->items().size() == 1; }));
  // The new watcher gets the same bus name as before, so the existing item registered again rather
  // than a new one being made.
  EXPECT_EQ(watcher_->items(), std::vector<std::string>{item_});
  EXPECT_TRUE(spin_until([&] { return tray_can_show_window(icon_.get()); }));
}

TEST_F(Desktop, WithoutWatcherOrXembedTrayTheFailureIsOneLineAndNoIcon) {
  Recorder recorder;
  ::testing::internal::CaptureStderr();
  // A null image and no host of either kind: build_tray returns null, and stderr gets exactly one
  // line naming both causes, joined by "; ".
  auto icon = build_tray(nullptr, "kr.sorvanehold.desktopchat", recorder.routing());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(err,
            "[tray] 트레이 생성 실패: no StatusNotifierWatcher on the session bus; "
            "no XEmbed system tray on the display\n");
}

// A panel that starts after the program: the watch builds the icon with its
// watcher once, and the icon then works as one built at start.
TEST_F(Desktop, AWatcherThatStartsLaterGetsTheIconOnce) {
  Recorder recorder;
  RgbaImage image = two_by_one();
  std::vector<std::unique_ptr<TrayIcon>> built;
  ::testing::internal::CaptureStderr();
  // Only one newline is allowed in the captured output, so the failed first build writes the line
  // and setting up the watch writes nothing more.
  EXPECT_EQ(build_tray(&image, "kr.sorvanehold.desktopchat", recorder.routing()), nullptr);
  auto watch = build_tray_when_host_starts(&image, "kr.sorvanehold.desktopchat", recorder.routing(),
                                           [&](std::unique_ptr<TrayIcon> icon) { built.push_back(std::move(icon)); });
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(err.rfind("[tray] 트레이 생성 실패: ", 0), 0u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(built.empty());

  auto watcher = std::make_unique<FakeWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  // Waits for both the icon to be handed over and its item to be registered with the new watcher.
  ASSERT_TRUE(spin_until([&] { return built.size() == 1 && watcher->items().size() == 1; }, 20000));
  TrayHostSide host;
  GVariant* r = host.call(watcher->items()[0], "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                          g_variant_new("(ii)", 1, 1));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  EXPECT_EQ(recorder.shown, 1);

  // A watcher that replaces it gets the same item again, never a second icon.
  const std::string item = watcher->items()[0];
  watcher.reset();
  watcher = std::make_unique<FakeWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  EXPECT_TRUE(spin_until([&] { return watcher->items().size() == 1; }, 20000));
  EXPECT_EQ(watcher->items(), std::vector<std::string>{item});
  // Still one icon: a replacement watcher only gets the existing item again.
  EXPECT_EQ(built.size(), 1u);
}

// The desktop portal's settings, on a connection of the test's own.
class FakePortal {
 public:
  // Registers a Settings object on the given connection and asks for the portal's well-known name;
  // name_answer_ stays 0 when the request fails, so owns_name is false then.
  explicit FakePortal(GDBusConnection* bus, guint32 scheme) : bus_(bus), scheme_(scheme) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(R"xml(<node>
      <interface name="org.freedesktop.portal.Settings">
        <method name="Read">
          <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
          <arg name="value" type="v" direction="out"/>
        </method>
        <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
      </interface></node>)xml",
                                                       nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePortal::on_method, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) {
      g_variant_get(reply, "(u)", &name_answer_);
      g_variant_unref(reply);
    }
  }
  ~FakePortal() { g_dbus_connection_unregister_object(bus_, registration_); }

  bool owns_name() const { return name_answer_ == 1; }
  void change(const char* key, guint32 value) {
    // A null destination broadcasts the signal, so any connection with a matching rule receives
    // it.
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", key, g_variant_new_uint32(value)), nullptr);
  }

 private:
  // Read wraps the value in one more variant than the signal does.
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme_))));
  }

  GDBusConnection* bus_;
  guint32 scheme_;
  guint registration_ = 0;
  guint32 name_answer_ = 0;
};

bool prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

// Dark at start from the portal's answer, then each change of the desktop's
// choice while running.
TEST_F(Desktop, TheColourSchemeFollowsTheDesktopWhileRunning) {
  // Starts from the non-dark setting, so the dark reading that follows can only come from the
  // portal's answer.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  TrayHostSide side;
  // The portal lives on the side connection, so the code under test reaches it as a separate peer;
  // it answers 1 at start.
  FakePortal portal(side.bus(), 1);
  ASSERT_TRUE(portal.owns_name());
  platform::follow_desktop_colour_scheme();
  EXPECT_TRUE(spin_until(prefers_dark, 20000));

  // In this test a value of 2 or 0 must clear the dark preference, and 1 must set it.
  portal.change("color-scheme", 2);
  EXPECT_TRUE(spin_until([] { return !prefers_dark(); }, 20000));
  portal.change("color-scheme", 1);
  EXPECT_TRUE(spin_until(prefers_dark, 20000));
  // No preference: GTK's own choice again.
  portal.change("color-scheme", 0);
  EXPECT_TRUE(spin_until([] { return !prefers_dark(); }, 20000));
}

// An XEmbed tray of its own process (trayer); 0 when it could not start.
GPid start_trayer() {
  // The strings are duplicated because g_spawn_async takes non-const argument strings; they are
  // freed right after the spawn.
  gchar* argv[] = {g_strdup("trayer"), g_strdup("--edge"),  g_strdup("top"), g_strdup("--widthtype"),
                   g_strdup("pixel"),  g_strdup("--width"), g_strdup("200"), nullptr};
  GPid trayer = 0;
  GError* error = nullptr;
  // Not reaped by GLib, so that stop_trayer can wait for it to end.
  bool started = g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                               nullptr, nullptr, &trayer, &error);
  for (gchar* a : argv) g_free(a);
  EXPECT_TRUE(started) << (error ? error->message : "");
  if (error) g_error_free(error);
  return started ? trayer : 0;
}

void stop_trayer(GPid trayer) {
  // SIGTERM, then a blocking wait until the process has exited, and then the pid is released.
  kill(trayer, SIGTERM);
  waitpid(trayer, nullptr, 0);
  g_spawn_close_pid(trayer);
}

// The tray takes its selection a moment after it starts.
std::unique_ptr<TrayIcon> build_in_xembed_tray(Recorder& recorder) {
  std::unique_ptr<TrayIcon> icon;
  // Tries build_tray on each turn of the loop, throwing away each attempt's stderr and sleeping
  // 100 ms after a failure; the icon stays null if spin_until gives up first.
  spin_until([&] {
    ::testing::internal::CaptureStderr();
    icon = build_tray(nullptr, "kr.sorvanehold.desktopchat", recorder.routing());
    ::testing::internal::GetCapturedStderr();
    if (!icon) g_usleep(gulong{100} * 1000);
    return icon != nullptr;
  });
  return icon;
}

// The icon's window sits inside the tray's panel.
bool icon_in_trayer() {
  // awk sets p once it reaches the tray's window in the tree and f when a later line names the
  // program's window; its exit status, and so the result, is 0 only when both were seen.
  return std::system(R"sh(xwininfo -root -tree |
      awk '/"trayer"\)/ {p=1} p && /kr.sorvanehold.desktopchat/ {f=1} END {exit !f}')sh") == 0;
}

// An XEmbed tray (trayer) on the display and no watcher on the bus: the
// fallback icon embeds in it.
class XembedTray : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped()) return;
    // The tray is started before the icon is built, and no watcher exists in this fixture, so only
    // the XEmbed fallback can succeed.
    trayer_ = start_trayer();
    ASSERT_NE(trayer_, 0);
    icon_ = build_in_xembed_tray(recorder_);
    ASSERT_NE(icon_, nullptr);
    ASSERT_TRUE(spin_until(icon_in_trayer));
  }
  void TearDown() override {
    icon_.reset();
    // trayer_ is 0 when a test has already stopped the tray itself.
    if (trayer_ != 0) stop_trayer(trayer_);
  }

  GPid trayer_ = 0;
  Recorder recorder_;
  std::unique_ptr<TrayIcon> icon_;
};

// A click on the icon shows the window.
TEST_F(XembedTray, WithoutWatcherTheIconGoesToAnXembedTray) {
  EXPECT_FALSE(icon_->set_tooltip("소르바네홀드 채팅 — 안 읽은 메시지 2개"));
  // A left click on it (press and release) shows the window once.
  spin_for(500);
  // Clicks at 4,4 only in the program's windows that are wider than four pixels, so the point
  // falls inside each window clicked.
  std::system(R"sh(for w in $(xdotool search --class kr.sorvanehold.desktopchat); do
      [ "$(xwininfo -id $w | awk '/Width:/ {print $2}')" -gt 4 ] && xdotool mousemove --window $w 4 4 click 1
    done)sh");
  EXPECT_TRUE(spin_until([&] { return recorder_.shown == 1; }));
  // Waits a little longer to confirm that the press and release showed the window only once.
  spin_for(100);
  EXPECT_EQ(recorder_.shown, 1);
}

// The tray's selection losing its owner is a tray host gone; a tray that
// takes it again gets the same icon docked.
TEST_F(XembedTray, ATrayThatQuitsLeavesNoHostAndTheNextOneGetsTheIcon) {
  EXPECT_TRUE(tray_can_show_window(icon_.get()));
  stop_trayer(trayer_);
  // Zeroed so that TearDown does not stop the same process a second time.
  trayer_ = 0;
  EXPECT_TRUE(spin_until([&] { return !icon_->host_present(); }));
  EXPECT_FALSE(tray_can_show_window(icon_.get()));

  trayer_ = start_trayer();
  ASSERT_NE(trayer_, 0);
  // The new tray takes the selection again, and the icon must report a host and dock into it
  // without being rebuilt.
  EXPECT_TRUE(spin_until([&] { return icon_->host_present(); }));
  EXPECT_TRUE(spin_until(icon_in_trayer));
}

TEST_F(Desktop, IdleSecondsGrowAndInputResetsThem) {
  std::optional<double> first = platform::system_idle_seconds();
  ASSERT_TRUE(first.has_value());
  // About 1.2 s with no input, so the idle time has to have grown by at least one second since the
  // first reading.
  spin_for(1200);
  std::optional<double> later = platform::system_idle_seconds();
  ASSERT_TRUE(later.has_value());
  EXPECT_GE(*later, *first + 1.0);
  // A pointer move counts as input and must bring the idle time back under one second.
  ASSERT_TRUE(g_spawn_command_line_sync("xdotool mousemove 17 23", nullptr, nullptr, nullptr, nullptr));
  spin_for(100);
  std::optional<double> after = platform::system_idle_seconds();
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(*after, 1.0);
}

TEST_F(Desktop, TheLauncherCountReachesTheBusAndZeroHidesIt) {
  TrayHostSide dock;
  std::vector<std::tuple<std::string, gint64, bool>> updates;
  // Listens on a separate connection for Update from any sender on any path, the way a dock would.
  guint subscription = g_dbus_connection_signal_subscribe(
      dock.bus(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
        const char* uri = nullptr;
        GVariant* props = nullptr;
        g_variant_get(params, "(&s@a{sv})", &uri, &props);
        // The defaults of -1 and FALSE stay in place when a key is missing from the signal.
        gint64 count = -1;
        gboolean visible = FALSE;
        g_variant_lookup(props, "count", "x", &count);
        g_variant_lookup(props, "count-visible", "b", &visible);
        static_cast<decltype(updates)*>(data)->emplace_back(uri, count, visible);
        g_variant_unref(props);
      },
      &updates, nullptr);
  spin_for(50);
  EXPECT_EQ(platform::publish_launcher_count("kr.sorvanehold.desktopchat.desktop", 7), "");
  EXPECT_EQ(platform::publish_launcher_count("kr.sorvanehold.desktopchat.desktop", 0), "");
  ASSERT_TRUE(spin_until([&] { return updates.size() == 2; }));
  EXPECT_EQ(updates[0],
            std::make_tuple(std::string("application://kr.sorvanehold.desktopchat.desktop"), gint64{7}, true));
  EXPECT_EQ(updates[1],
            std::make_tuple(std::string("application://kr.sorvanehold.desktopchat.desktop"), gint64{0}, false));
  g_dbus_connection_signal_unsubscribe(dock.bus(), subscription);
}

}  // namespace
}  // namespace qb
