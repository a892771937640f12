#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <variant>

#include "lib/icons.h"
#include "lib/unread_mark.h"
#include "lib_fake_host.h"
#include "base/image_decode.h"

namespace qb {
namespace {

using testing::FakeHost;

RgbaImage solid(std::uint32_t size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage img;
  img.width = img.height = size;
  for (std::uint32_t i = 0; i < size * size; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, 255});
  return img;
}

const std::uint8_t* pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  return &img.pixels[(std::size_t{y} * img.width + x) * 4];
}

class UnreadMark : public ::testing::Test {
 protected:
  void SetUp() override {
    unread_badge_cache().store(0);
    host.icon = solid(32, 0x42, 0x85, 0xF4);
  }
  void TearDown() override { unread_badge_cache().store(0); }
  CommandAnswer set(std::int64_t count) { return set_unread_badge(host, count); }
  FakeHost host;
};

TEST_F(UnreadMark, FollowsTheCacheRules) {
  EXPECT_TRUE(set(0).ok);  // nothing shown at start: nothing to do
  EXPECT_TRUE(host.window.calls.empty());

  EXPECT_TRUE(set(5).ok);
  EXPECT_EQ(host.window.icons.size(), 1u);
  EXPECT_TRUE(set(5).ok);  // unchanged: no window request
  EXPECT_EQ(host.window.icons.size(), 1u);
  EXPECT_TRUE(set(7).ok);  // another count sets the same dot again
  ASSERT_EQ(host.window.icons.size(), 2u);
  EXPECT_EQ(host.window.icons[0].pixels, host.window.icons[1].pixels);

  EXPECT_TRUE(set(-3).ok);  // below zero counts as zero and clears the dot
  ASSERT_EQ(host.window.icons.size(), 3u);
  EXPECT_EQ(host.window.icons[2].pixels, host.icon->pixels);
  EXPECT_EQ(unread_badge_cache().load(), 0);

  EXPECT_TRUE(set(150).ok);  // no upper clamp
  EXPECT_EQ(unread_badge_cache().load(), 150);
}

TEST_F(UnreadMark, MissingWindowPutsTheCountBack) {
  host.has_window = false;
  CommandAnswer answer = set(5);
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(unread_badge_cache().load(), 0);

  host.has_window = true;
  EXPECT_TRUE(set(5).ok);
  EXPECT_EQ(host.window.icons.size(), 1u);
  EXPECT_EQ(unread_badge_cache().load(), 5);
}

TEST_F(UnreadMark, FailedWindowRequestAnswersItsTextAndRetriesNextTime) {
  ASSERT_TRUE(set(2).ok);
  host.window.icon_error = "icon refused";
  CommandAnswer answer = set(0);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "icon refused");
  EXPECT_EQ(unread_badge_cache().load(), 2);

  host.window.icon_error.reset();
  EXPECT_TRUE(set(0).ok);
  EXPECT_EQ(host.window.icons.back().pixels, host.icon->pixels);
  EXPECT_EQ(unread_badge_cache().load(), 0);
}

TEST_F(UnreadMark, WindowWithATaskbarOverlayGetsTheBadgeItselfAndKeepsItsIcon) {
  host.window.taskbar_overlay = true;
  DecodedImage badge = decode_png(kUnreadBadgeIcon);
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(badge));

  EXPECT_TRUE(set(0).ok);
  EXPECT_TRUE(set(5).ok);
  EXPECT_TRUE(set(5).ok);
  EXPECT_TRUE(set(7).ok);
  EXPECT_TRUE(set(-3).ok);
  EXPECT_EQ(host.window.calls, (std::vector<std::string>{"set_overlay", "set_overlay", "clear_overlay"}));
  ASSERT_EQ(host.window.overlays.size(), 3u);
  EXPECT_EQ(host.window.overlays[0]->pixels, std::get<RgbaImage>(badge).pixels);
  EXPECT_EQ(host.window.overlays[1]->pixels, std::get<RgbaImage>(badge).pixels);
  EXPECT_FALSE(host.window.overlays[2].has_value());

  host.window.icon_error = "the taskbar is not reachable";
  CommandAnswer answer = set(2);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "the taskbar is not reachable");
  EXPECT_EQ(unread_badge_cache().load(), 0);
  host.window.icon_error.reset();
  EXPECT_TRUE(set(2).ok);  // put back, so the same count tries again
  EXPECT_EQ(host.window.overlays.size(), 4u);
  EXPECT_TRUE(host.window.icons.empty());
}

TEST_F(UnreadMark, DotSitsInTheBottomRightCornerOfTheWindowIcon) {
  ASSERT_TRUE(set(1).ok);
  const RgbaImage& marked = host.window.icons.at(0);
  ASSERT_EQ(marked.width, 32u);
  ASSERT_EQ(marked.height, 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(marked, 4, 4), pixel(marked, 4, 4) + 4),
            (std::vector<std::uint8_t>{0x42, 0x85, 0xF4, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(pixel(marked, 24, 24), pixel(marked, 24, 24) + 4),
            (std::vector<std::uint8_t>{0xEF, 0x44, 0x44, 255}));
  // The dot's transparent margin leaves the icon's own corner pixel.
  EXPECT_EQ(pixel(marked, 31, 31)[2], 0xF4);
}

TEST_F(UnreadMark, WorksWithoutADefaultWindowIcon) {
  host.icon.reset();
  ASSERT_TRUE(set(1).ok);
  const RgbaImage& marked = host.window.icons.at(0);
  EXPECT_EQ(pixel(marked, 0, 0)[3], 0);
  EXPECT_EQ(pixel(marked, 24, 24)[0], 0xEF);
}

TEST_F(UnreadMark, ConcurrentCallsLeaveACountThatWasAsked) {
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) (void)set((i + t) % 3);
    });
  }
  for (auto& thread : threads) thread.join();
  std::int64_t last = unread_badge_cache().load();
  EXPECT_GE(last, 0);
  EXPECT_LE(last, 2);
  EXPECT_LE(host.window.icons.size(), 8u * 500);
}

TEST(UnreadBadgeIcon, IsARedCircleWithATransparentMargin) {
  DecodedImage decoded = decode_png(kUnreadBadgeIcon);
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(decoded)) << std::get<std::string>(decoded);
  const RgbaImage& dot = std::get<RgbaImage>(decoded);
  ASSERT_EQ(dot.width, 32u);
  ASSERT_EQ(dot.height, 32u);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const std::uint8_t* p = pixel(dot, x, y);
      ASSERT_EQ(p[0], 0xEF);
      ASSERT_EQ(p[1], 0x44);
      ASSERT_EQ(p[2], 0x44);
      double distance = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
      if (distance >= 15.5 || x == 0 || y == 0 || x == 31 || y == 31) {
        ASSERT_EQ(p[3], 0) << x << "," << y;
      } else if (distance <= 14.0) {
        ASSERT_EQ(p[3], 255) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace qb
