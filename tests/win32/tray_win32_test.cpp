// The notification-area icon under Wine: added, its menu routed, its left
// click, put back when the taskbar is created anew, and the taskbar as its host.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tray_icon.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/tray_win32.h"

namespace qb::win32 {
namespace {

using Kind = TrayMenuEntry::Kind;

std::vector<TrayMenuEntry> menu_table() {
  return {
      {Kind::item, "open", "열기", {}},
      {Kind::separator, "", "", {}},
      {Kind::submenu,
       "",
       "알림 일시정지",
       {{Kind::item, "snooze:30m", "30분", {}},
        {Kind::item, "snooze:1h", "1시간", {}},
        {Kind::item, "snooze:today", "오늘 하루", {}},
        {Kind::item, "snooze:untilOn", "다시 켤 때까지", {}}}},
      {Kind::item, "snooze:off", "알림 다시 켜기", {}},
      {Kind::separator, "", "", {}},
      {Kind::item, "logout", "로그아웃", {}},
      {Kind::item, "quit", "종료", {}},
  };
}

RgbaImage blue_square() { return {32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xFF)}; }

std::wstring label_of(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

struct Recorder {
  std::vector<std::string> choices;
  int left_clicks = 0;
};

std::unique_ptr<Win32Tray> make_tray(Recorder& recorder) {
  TrayOptions options;
  options.image = blue_square();
  options.tooltip = "소르바네홀드 채팅";
  options.menu = menu_table();
  options.on_menu_choice = [&recorder](const std::string& id) { recorder.choices.push_back(id); };
  options.on_left_click = [&recorder] { ++recorder.left_clicks; };
  std::string error;
  auto tray = Win32Tray::create(std::move(options), error);
  EXPECT_TRUE(tray) << error;
  return tray;
}

TEST(TrayWin32, IconIsAddedWithItsTooltip) {
  Recorder recorder;
  auto tray = make_tray(recorder);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->set_tooltip("소르바네홀드 채팅 (3)"), std::nullopt);
  EXPECT_EQ(tray->set_tooltip(""), std::nullopt);
  EXPECT_EQ(tray->show_notification("바람개비", "안녕하세요", true), std::nullopt);
}

TEST(TrayWin32, MenuHoldsTheTableAndRoutesEachChoice) {
  Recorder recorder;
  auto tray = make_tray(recorder);
  ASSERT_TRUE(tray);
  HMENU menu = tray->menu();
  ASSERT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(label_of(menu, 0), L"열기");
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(label_of(menu, 2), L"알림 일시정지");
  HMENU pause = GetSubMenu(menu, 2);
  ASSERT_NE(pause, nullptr);
  ASSERT_EQ(GetMenuItemCount(pause), 4);
  EXPECT_EQ(label_of(pause, 3), L"다시 켤 때까지");
  EXPECT_EQ(label_of(menu, 6), L"종료");

  // A choice arrives as the menu's WM_COMMAND with the item's number.
  auto choose = [&](HMENU from, int position) {
    SendMessageW(tray->window(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(from, position), 0), 0);
  };
  choose(pause, 1);
  choose(menu, 3);
  choose(menu, 5);
  choose(menu, 6);
  choose(menu, 0);
  EXPECT_EQ(recorder.choices, (std::vector<std::string>{"snooze:1h", "snooze:off", "logout", "quit", "open"}));
  // A number that is no item is dropped.
  SendMessageW(tray->window(), WM_COMMAND, MAKEWPARAM(999, 0), 0);
  EXPECT_EQ(recorder.choices.size(), 5u);
}

TEST(TrayWin32, OnlyTheLeftButtonsReleaseIsAClick) {
  Recorder recorder;
  auto tray = make_tray(recorder);
  ASSERT_TRUE(tray);
  for (UINT mouse : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) {
    SendMessageW(tray->window(), kTrayCallbackMessage, kTrayIconNumber, mouse);
  }
  EXPECT_EQ(recorder.left_clicks, 0);
  SendMessageW(tray->window(), kTrayCallbackMessage, kTrayIconNumber, WM_LBUTTONUP);
  EXPECT_EQ(recorder.left_clicks, 1);
  // Another icon's number is not ours.
  SendMessageW(tray->window(), kTrayCallbackMessage, kTrayIconNumber + 1, WM_LBUTTONUP);
  EXPECT_EQ(recorder.left_clicks, 1);
}

TEST(TrayWin32, IconIsPutBackWhenTheTaskbarIsCreatedAnew) {
  Recorder recorder;
  auto tray = make_tray(recorder);
  ASSERT_TRUE(tray);
  // What a restarted Explorer looks like: the icon is gone from the area.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray->window();
  data.uID = kTrayIconNumber;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_NE(tray->set_tooltip("gone"), std::nullopt);

  SendMessageW(tray->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(tray->set_tooltip("back"), std::nullopt);
}

// The program's icon has a tray host while the shell's taskbar, which holds
// the notification area, is there (Wine's shell makes one too).
TEST(TrayWin32, TheTaskbarIsTheTrayHost) {
  platform::TrayIconLook look;
  look.image = blue_square();
  look.tooltip = "소르바네홀드 채팅";
  std::string error;
  auto icon = platform::create_tray(look, {}, error);
  ASSERT_TRUE(icon) << error;
  EXPECT_TRUE(icon->host_present());
}

}  // namespace
}  // namespace qb::win32
