// Saving a whole file: the mode a new file gets, a replaced file's own mode,
// and names as long as the folder allows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/replace_file.h"

namespace qb::platform {
namespace {

// Each test gets its own folder under the temp directory, named with the process id. The
// constructor creates it and the destructor removes it with everything in it.
class ReplaceFileTest : public ::testing::Test {
 protected:
  ReplaceFileTest() : dir_(std::filesystem::temp_directory_path() / ("qb-replace-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ReplaceFileTest() override { std::filesystem::remove_all(dir_); }

  // Masking st_mode with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so an rw-r--r-- regular file compares equal to 0644. A failed stat is recorded
  // as a test failure and gives 0 from the zeroed struct.
  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  static std::string content_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The long-name test uses this count to check that saving left nothing but the target files in
  // the folder.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::filesystem::path dir_;
  const std::vector<std::uint8_t> bytes_{0xFF, 0xD8, 0xFF, 0xE0, 'j', 'p', 'g'};
};

TEST_F(ReplaceFileTest, ANewFileHonoursTheUmaskAndAReplacedOneKeepsItsMode) {
  struct Case {
    mode_t umask_value;
    mode_t expected;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
  for (const Case& c : cases) {
    const auto path = dir_ / ("new-" + std::to_string(c.umask_value) + ".jpg");
    // umask returns the previous mask. The mask is restored before ASSERT_EQ can return early, so
    // it never leaks into later cases or tests.
    mode_t before = umask(c.umask_value);
    auto error = write_file_replacing(path.string(), bytes_);
    umask(before);
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(mode_of(path), c.expected) << "umask " << std::oct << c.umask_value;
  }

  const auto kept = dir_ / "kept.jpg";
  ASSERT_EQ(write_file_replacing(kept.string(), bytes_), std::nullopt);
  // No umask case above yields 0604, and under umask 077 a new file would get 0600, so 0604
  // afterwards can only be the kept mode.
  ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
  mode_t before = umask(077);
  // Only the first two bytes are written, so the content check proves the seven-byte file was
  // replaced rather than left or appended to.
  auto error = write_file_replacing(kept.string(), {bytes_.data(), 2});
  umask(before);
  ASSERT_EQ(error, std::nullopt);
  EXPECT_EQ(mode_of(kept), 0604u);
  EXPECT_EQ(content_of(kept), std::string("\xFF\xD8"));
}

TEST_F(ReplaceFileTest, NamesAsLongAsTheFolderAllowsSaveAndLeaveNothingBeside) {
  const std::string syllable = "사";  // three bytes of UTF-8
  // The first name is exactly NAME_MAX bytes (NAME_MAX - 4 plus ".jpg"). The second is one byte
  // shorter.
  const std::string names[] = {
      std::string(NAME_MAX - 4, 'a') + ".jpg",
      std::string(NAME_MAX - 5, 'b') + ".png",
      [&] {
        // A syllable is added while one more syllable plus ".jpg" still fits in NAME_MAX. With
        // NAME_MAX 255 the loop stops at 83 syllables (249 bytes), and the name is 253 bytes.
        std::string name;
        while (name.size() + syllable.size() + 4 <= NAME_MAX) name += syllable;
        return name + ".jpg";
      }(),
      "x.jpg",
  };
  for (const std::string& name : names) {
    const auto path = dir_ / name;
    auto error = write_file_replacing(path.string(), bytes_);
    // The message after << is evaluated only when the assertion fails, which is the only time
    // error holds a value.
    ASSERT_EQ(error, std::nullopt) << name.size() << " bytes: " << *error;
    EXPECT_EQ(content_of(path), std::string(bytes_.begin(), bytes_.end()));
    // Saving over the existing long-named file must also succeed and leave one byte.
    ASSERT_EQ(write_file_replacing(path.string(), {bytes_.data(), 1}), std::nullopt) << name.size() << " bytes";
    EXPECT_EQ(content_of(path), "\xFF");
  }
  // One entry per name, so neither save of any name left a side file.
  EXPECT_EQ(entries(), std::size(names));
}

TEST_F(ReplaceFileTest, AFolderThatIsMissingIsAnErrorAndNoFile) {
  // The "missing" folder is never created, so the save has no place to go.
  auto error = write_file_replacing((dir_ / "missing" / "a.jpg").string(), bytes_);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("error"), std::string::npos) << *error;
}

}  // namespace
}  // namespace qb::platform
