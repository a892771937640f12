// ".window-state.json": what is written comes back; a damaged file never
// stops the window from opening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/services/window_state.h"

namespace qb {
namespace {

class WindowStateFile : public ::testing::Test {
 protected:
  WindowStateFile() : dir_(std::filesystem::temp_directory_path() / ("qb-ws-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~WindowStateFile() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / window_state_file_name).string(); }
  void write(const std::string& text) { std::ofstream(path(), std::ios::binary) << text; }
  std::string read() {
    std::ifstream in(path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(WindowStateFile, RoundTripKeepsSizePositionAndMaximized) {
  platform::WindowGeometry state{500, 700, -30, 45, true};
  ASSERT_TRUE(write_window_state(path(), "main", state));
  auto back = read_window_state(path(), "main");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 500);
  EXPECT_EQ(back->height, 700);
  EXPECT_EQ(back->x, -30);
  EXPECT_EQ(back->y, 45);
  EXPECT_TRUE(back->has_position);
  EXPECT_TRUE(back->maximized);

  // Every member of the format is written, indented.
  nlohmann::json file = nlohmann::json::parse(read());
  for (const char* member :
       {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"})
    EXPECT_TRUE(file["main"].contains(member)) << member;
  EXPECT_NE(read().find("\n  "), std::string::npos);
}

TEST_F(WindowStateFile, OtherWindowsEntriesSurviveAWrite) {
  write(R"({"other": {"width": 1, "height": 2}, "main": {"width": 9, "height": 9}})");
  ASSERT_TRUE(write_window_state(path(), "main", {420, 760, 0, 0, false}));
  nlohmann::json file = nlohmann::json::parse(read());
  EXPECT_EQ(file["other"]["width"], 1);
  EXPECT_EQ(file["main"]["width"], 420);
}

TEST_F(WindowStateFile, DamagedOrForeignContentReadsAsNoState) {
  const std::vector<std::string> bad = {
      "",
      "not json at all",
      R"({"main": {"width": 400)",  // cut short
      "[1, 2, 3]",
      R"({"other": {"width": 400, "height": 700}})",
      R"({"main": "wide"})",
      R"({"main": {"width": "400", "height": 700}})",
      R"({"main": {"width": 400}})",
      R"({"main": {"width": 0, "height": 700}})",
      R"({"main": {"width": -400, "height": 700}})",
      R"({"main": {"width": 400.5, "height": 700}})",
      R"({"main": {"width": 99999999999, "height": 700}})",
  };
  for (const auto& text : bad) {
    write(text);
    EXPECT_FALSE(read_window_state(path(), "main").has_value()) << text;
  }
  std::filesystem::remove(path());
  EXPECT_FALSE(read_window_state(path(), "main").has_value());
  // A damaged file is replaced by the next save.
  write("garbage");
  EXPECT_TRUE(write_window_state(path(), "main", {420, 760, 1, 2, false}));
  EXPECT_TRUE(read_window_state(path(), "main").has_value());
}

TEST_F(WindowStateFile, OddPositionsAndFlagsFallBackQuietly) {
  write(R"({"main": {"width": 500, "height": 650, "x": "left", "y": 10, "maximized": "yes"}})");
  auto state = read_window_state(path(), "main");
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->has_position);
  EXPECT_FALSE(state->maximized);
}

TEST(WindowStateClamp, RestoredSizeNeverGoesBelowTheMinimum) {
  auto clamped = clamp_to_minimum({100, 900, 5, 6, false}, 360, 600);
  EXPECT_EQ(clamped.width, 360);
  EXPECT_EQ(clamped.height, 900);
  EXPECT_EQ(clamped.x, 5);
}

TEST_F(WindowStateFile, AFolderThatCannotBeWrittenFailsWithoutThrowing) {
  std::string blocked = (dir_ / "file-not-folder").string();
  std::ofstream(blocked) << "x";
  EXPECT_FALSE(write_window_state(blocked + "/" + window_state_file_name, "main", {420, 760, 0, 0, false}));
}

}  // namespace
}  // namespace qb
