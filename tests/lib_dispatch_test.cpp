/*
 * Tests dispatch_native_command through a FakeHost. It returns true for a name it handles and
 * answers the Reply once, or returns false and leaves the reply alone. Argument errors must match
 * the given wording exactly and leave the store, window, tray, clipboard and the process-wide
 * unread badge cache untouched. Other tests cover each command's behaviour: idle seconds, the
 * image save dialog, the tray tooltip, clipboard images, credentials and the unread badge.
 */
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <gtest/gtest.h>

#include "lib/unread_mark.h"
#include "lib/icons.h"
#include "lib_fake_host.h"

namespace qb {
namespace {

using nlohmann::json;
using testing::FakeHost;
using testing::Reply;
using testing::request;

// One malformed request: the command name, its JSON arguments, and the exact error text expected.
struct ArgCase {
  const char* command;
  const char* payload;
  const char* error;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, AnswerTheBridgeWordingWithoutSideEffects) {
  // unread_badge_cache is shared by the whole process, so it is reset before the test to make the
  // final check mean that this request changed nothing.
  unread_badge_cache().store(0);
  FakeHost host;
  // With a tray present, a tooltip request that got past its checks would show up in
  // host.tray.tooltips.
  host.has_tray = true;
  Reply reply;
  const ArgCase& c = GetParam();
  ASSERT_TRUE(dispatch_native_command(host, request(c.command, json::parse(c.payload), reply)));
  EXPECT_EQ(reply.times, 1);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, c.error);
  EXPECT_EQ(host.store.calls, 0);
  EXPECT_TRUE(host.window.calls.empty());
  EXPECT_TRUE(host.tray.tooltips.empty());
  EXPECT_TRUE(host.clip.images.empty());
  EXPECT_EQ(unread_badge_cache().load(), 0);
}

// A payload that is not an object, such as ["key"], counts as missing its keys. Key names are
// case-sensitive ("Count" fails). 9223372036854775808 is one past the largest signed 64-bit value.
// Byte errors name the index of the first bad element.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentErrors,
                         ::testing::Values(
                             // The first bad argument ends the command; later ones are not looked at.
                             ArgCase{"secret_save", "{}",
                                     "invalid args `key` for command `secret_save`: command secret_save missing "
                                     "required key key"},
                             ArgCase{"secret_save", R"({"value": 5})",
                                     "invalid args `key` for command `secret_save`: command secret_save missing "
                                     "required key key"},
                             ArgCase{"secret_save", R"({"key": "k"})",
                                     "invalid args `value` for command `secret_save`: command secret_save missing "
                                     "required key value"},
                             ArgCase{"secret_save", R"({"key": 5, "value": "v"})",
                                     "invalid args `key` for command `secret_save`: invalid type: found an integer, "
                                     "expected a string"},
                             ArgCase{"secret_load", R"({"key": null})",
                                     "invalid args `key` for command `secret_load`: invalid type: found null, "
                                     "expected a string"},
                             ArgCase{"secret_delete", R"(["key"])",
                                     "invalid args `key` for command `secret_delete`: command secret_delete missing "
                                     "required key key"},
                             ArgCase{"set_unread_badge", R"({"count": "5"})",
                                     "invalid args `count` for command `set_unread_badge`: invalid type: found a "
                                     "string, expected a signed 64-bit integer"},
                             ArgCase{"set_unread_badge", R"({"count": 1.5})",
                                     "invalid args `count` for command `set_unread_badge`: invalid type: found a "
                                     "floating-point number, expected a signed 64-bit integer"},
                             ArgCase{"set_unread_badge", R"({"count": 9223372036854775808})",
                                     "invalid args `count` for command `set_unread_badge`: invalid value: "
                                     "9223372036854775808, expected a signed 64-bit integer"},
                             ArgCase{"set_unread_badge", R"({"Count": 1})",
                                     "invalid args `count` for command `set_unread_badge`: command set_unread_badge "
                                     "missing required key count"},
                             ArgCase{"tray_set_tooltip", R"({"text": true})",
                                     "invalid args `text` for command `tray_set_tooltip`: invalid type: found a "
                                     "boolean, expected a string"},
                             ArgCase{"copy_image_png", R"({"bytes": "iVBOR"})",
                                     "invalid args `bytes` for command `copy_image_png`: invalid type: found a string, "
                                     "expected an array of bytes"},
                             ArgCase{"copy_image_png", R"({"bytes": [1, 256]})",
                                     "invalid args `bytes` for command `copy_image_png`: invalid value: 256, expected "
                                     "an integer from 0 to 255 at index 1"},
                             ArgCase{"copy_image_png", R"({"bytes": [-1]})",
                                     "invalid args `bytes` for command `copy_image_png`: invalid value: -1, expected "
                                     "an integer from 0 to 255 at index 0"},
                             ArgCase{"copy_image_png", R"({"bytes": [0, 1, {}]})",
                                     "invalid args `bytes` for command `copy_image_png`: invalid type: found an "
                                     "object, expected an integer from 0 to 255 at index 2"}));

// Each near-miss name, whether the case differs, a space trails, a prefix is added or the name is
// empty, must return false and leave the reply unanswered.
TEST(DispatchNames, OnlyTheEightExactNamesAreHandled) {
  for (const char* name : {"Secret_save", "SECRET_LOAD", "secret_save ", "", "plugin:secret_load", "set_unread_badges",
                           "System_idle_seconds", "save_image"}) {
    FakeHost host;
    Reply reply;
    EXPECT_FALSE(dispatch_native_command(host, request(name, json::object(), reply))) << name;
    EXPECT_FALSE(reply.answered) << name;
  }
}

// Idle seconds are truncated, not rounded (12.9 gives 12). A missing, negative or NaN value
// answers null, and the reply is always ok.
TEST(DispatchIdle, AnswersWholeSecondsOrNullNeverAnError) {
  struct Case {
    std::optional<double> idle;
    json expected;
  };
  for (const Case& c :
       {Case{12.9, 12}, Case{0.0, 0}, Case{std::nullopt, nullptr}, Case{-1.0, nullptr}, Case{std::nan(""), nullptr}}) {
    FakeHost host;
    host.idle = c.idle;
    Reply reply;
    ASSERT_TRUE(dispatch_native_command(host, request("system_idle_seconds", nullptr, reply)));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, c.expected);
  }
}

TEST(DispatchSaveImage, WritesTheChosenFileWholeOrAnswersWhyNot) {
  namespace fs = std::filesystem;
  // A directory unique to the process, cleared first so that files left by an earlier run don't
  // affect the listing at the end.
  fs::path dir = fs::path(::testing::TempDir()) / ("save-image-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  using Outcome = platform::SaveDialogResult::Outcome;
  // Every call here passes a suggestedName; the reply is returned for the caller to check.
  auto save = [&](FakeHost& host, json bytes) {
    Reply reply;
    EXPECT_TRUE(dispatch_native_command(
        host, request("save_image_dialog", {{"bytes", std::move(bytes)}, {"suggestedName", "사진_0316.jpg"}}, reply)));
    return reply;
  };

  FakeHost host;
  host.dialog_result = {Outcome::chosen, (dir / "new.jpg").string()};
  Reply written = save(host, {255, 216, 0, 1});
  EXPECT_TRUE(written.ok) << written.error;
  EXPECT_EQ(written.value, true);
  EXPECT_EQ(read(dir / "new.jpg"), std::string("\xFF\xD8\x00\x01", 4));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].suggested_name, "사진_0316.jpg");
  EXPECT_EQ(host.dialogs[0].filter_name, "이미지");
  // The dialog is given the suggested name, a filter name and the three image extensions.
  EXPECT_EQ(host.dialogs[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png"}));

  // An existing, longer file is replaced whole; an empty list writes an empty file.
  std::ofstream(dir / "old.png") << std::string(5000, 'o');
  // A 5000-byte file must shrink to the 3 new bytes, so the write truncates rather than
  // overwriting in place; an empty list then leaves 0 bytes.
  host.dialog_result = {Outcome::chosen, (dir / "old.png").string()};
  EXPECT_EQ(save(host, {1, 2, 3}).value, true);
  EXPECT_EQ(read(dir / "old.png"), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(save(host, json::array()).value, true);
  EXPECT_EQ(fs::file_size(dir / "old.png"), 0u);

  // Cancelling is not an error: it answers ok with false. A choice that is not a path answers an
  // error.
  host.dialog_result = {Outcome::cancelled, ""};
  Reply cancelled = save(host, {1});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, false);
  host.dialog_result = {Outcome::not_a_path, ""};
  EXPECT_EQ(save(host, {1}).error, "URL is not a valid path");

  // A folder that cannot be written: the system's text, and no file left behind.
  host.dialog_result = {Outcome::chosen, (dir / "missing" / "x.jpg").string()};
  // The parent folder does not exist, so the write fails with the system's text and number. The
  // listing shows that no partial or temporary file was left behind.
  Reply failed = save(host, {1});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "No such file or directory (error 2)");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"new.jpg", "old.png"}));

  // Bad arguments never open the dialog.
  FakeHost untouched;
  // Out-of-range, string, negative and fractional byte lists are all rejected before any dialog
  // opens, as is a request with no suggestedName.
  for (const json& bytes : {json{1, 256}, json("AQID"), json{-1}, json{1.5}}) {
    Reply bad = save(untouched, bytes);
    EXPECT_FALSE(bad.ok) << bytes;
  }
  Reply no_name;
  EXPECT_TRUE(dispatch_native_command(untouched, request("save_image_dialog", {{"bytes", {1}}}, no_name)));
  EXPECT_FALSE(no_name.ok);
  EXPECT_TRUE(untouched.dialogs.empty());
  fs::remove_all(dir);
}

TEST(DispatchTooltip, NullWithoutTrayAndPassesTextUnchanged) {
  FakeHost host;
  Reply none;
  ASSERT_TRUE(dispatch_native_command(host, request("tray_set_tooltip", {{"text", "x"}}, none)));
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, nullptr);
  // Kept for an icon that a tray host starting later brings.
  EXPECT_EQ(host.remembered_tooltip, "x");

  // With a tray, each text is passed on unchanged, even an empty one, and remembered_tooltip ends
  // as the last text sent.
  host.has_tray = true;
  for (const char* text : {"소르바네홀드 채팅 (3)", ""}) {
    Reply reply;
    ASSERT_TRUE(dispatch_native_command(host, request("tray_set_tooltip", {{"text", text}}, reply)));
    EXPECT_TRUE(reply.ok);
  }
  EXPECT_EQ(host.tray.tooltips, (std::vector<std::string>{"소르바네홀드 채팅 (3)", ""}));
  EXPECT_EQ(host.remembered_tooltip, "");

  // A tray failure answers the tray's own text as the error.
  host.tray.fail = "tray gone";
  Reply failed;
  ASSERT_TRUE(dispatch_native_command(host, request("tray_set_tooltip", {{"text", "y"}}, failed)));
  EXPECT_EQ(failed.error, "tray gone");
}

// Turns raw bytes into the JSON array of numbers that the image commands take as bytes.
json byte_list(const std::uint8_t* data, std::size_t size) {
  json list = json::array();
  for (std::size_t i = 0; i < size; ++i) list.push_back(data[i]);
  return list;
}

TEST(DispatchCopyImage, DecodesAndPutsTheImageOnTheClipboard) {
  FakeHost host;
  Reply reply;
  // The badge icon decodes to 32 by 32 pixels at 4 bytes each, i.e. 4096 bytes. The unknown
  // "ignored" member must not cause an error.
  json args = {{"bytes", byte_list(kUnreadBadgeIcon.data(), kUnreadBadgeIcon.size())},
               {"ignored", "extra members are ignored"}};
  ASSERT_TRUE(dispatch_native_command(host, request("copy_image_png", args, reply)));
  EXPECT_TRUE(reply.ok) << reply.error;
  ASSERT_EQ(host.clip.images.size(), 1u);
  EXPECT_EQ(host.clip.images[0].width, 32u);
  EXPECT_EQ(host.clip.images[0].pixels.size(), 32u * 32 * 4);
}

TEST(DispatchCopyImage, JunkAndClipboardFailuresAnswerTheirTexts) {
  FakeHost host;
  Reply junk;
  // Nine bytes that match neither image format are rejected and never reach the clipboard.
  ASSERT_TRUE(dispatch_native_command(host, request("copy_image_png", {{"bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9}}}, junk)));
  EXPECT_FALSE(junk.ok);
  EXPECT_EQ(junk.error, "unknown image format: neither PNG nor ICO");
  EXPECT_TRUE(host.clip.images.empty());

  // A clipboard failure answers the clipboard's own text.
  host.clip.fail = "clipboard busy";
  Reply busy;
  json args = {{"bytes", byte_list(kUnreadBadgeIcon.data(), kUnreadBadgeIcon.size())}};
  ASSERT_TRUE(dispatch_native_command(host, request("copy_image_png", args, busy)));
  EXPECT_EQ(busy.error, "clipboard busy");
}

TEST(DispatchCredentials, RoundTripThroughTheStore) {
  FakeHost host;
  Reply saved, loaded, deleted, missing;
  ASSERT_TRUE(dispatch_native_command(host, request("secret_save", {{"key", "desktop_jwt"}, {"value", "tok"}}, saved)));
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(host.store.items.at("desktop_jwt.kr.sorvanehold.desktopchat"), "tok");
  ASSERT_TRUE(dispatch_native_command(host, request("secret_load", {{"key", "desktop_jwt"}}, loaded)));
  EXPECT_EQ(loaded.value, "tok");
  ASSERT_TRUE(dispatch_native_command(host, request("secret_delete", {{"key", "desktop_jwt"}}, deleted)));
  EXPECT_TRUE(deleted.ok);
  // After a delete, loading the key answers ok with null rather than an error.
  ASSERT_TRUE(dispatch_native_command(host, request("secret_load", {{"key", "desktop_jwt"}}, missing)));
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.value, nullptr);
}

TEST(DispatchUnreadBadge, TakesTheCountAndAnswersNull) {
  unread_badge_cache().store(0);
  FakeHost host;
  Reply reply;
  ASSERT_TRUE(dispatch_native_command(host, request("set_unread_badge", {{"count", 4}}, reply)));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, nullptr);
  EXPECT_EQ(unread_badge_cache().load(), 4);
  EXPECT_EQ(host.window.icons.size(), 1u);
  // Reset again so that later tests in the process start from a badge count of 0.
  unread_badge_cache().store(0);
}

}  // namespace
}  // namespace qb
