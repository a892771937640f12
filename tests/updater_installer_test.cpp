// The installer's content rules and its command lines, hostile input included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/installer_command.h"
#include "shell/services/updater/installer_content.h"
#include "updater_zip.h"

namespace qb {
namespace {

using test::make_zip;
using test::ZipEntry;

// Prefixes that classify_content reports as nsis and as msi, each followed by 3000 filler bytes.
const std::string nsis = std::string("MZ\x90\x00\x03", 5) + std::string(3000, 'n');
const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(3000, 'm');

// Reads a command line back by the rules CommandLineToArgvW follows.
std::vector<std::string> split_windows_command_line(const std::string& line) {
  // Spaces and tabs outside quotes separate arguments; the inner loop builds one argument at a
  // time.
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Trailing whitespace ends the line without adding an empty argument.
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      // A run of n backslashes followed by a quote yields n/2 backslashes, and an odd n turns the
      // quote into a literal; for example three backslashes then a quote give one backslash and a
      // quote. Without a following quote, all n backslashes are kept.
      if (c == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        bool quote_follows = i < line.size() && line[i] == '"';
        arg.append(quote_follows ? n / 2 : n, '\\');
        if (quote_follows && n % 2) {
          arg.push_back('"');
          ++i;
        }
        continue;
      }
      // Each unescaped quote toggles quoting and is dropped, so `"two words"` becomes `two words`.
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      arg.push_back(c);
      ++i;
    }
    // Pushed even when empty, so `""` reads back as one empty argument.
    args.push_back(arg);
  }
  return args;
}

// Only the leading bytes decide the kind: an empty string, a lone "M" and lowercase "mz" are all
// other.
TEST(InstallerContent, ClassifiedByTheirFirstBytes) {
  EXPECT_EQ(classify_content(nsis), ContentKind::nsis);
  EXPECT_EQ(classify_content(msi), ContentKind::msi);
  EXPECT_EQ(classify_content("PK\x03\x04rest"), ContentKind::zip);
  for (std::string other : {"", "M", "#!/bin/sh\n", "\177ELF", "mz lower case"})
    EXPECT_EQ(classify_content(other), ContentKind::other) << other;

  // A bare installer passes through unchanged with its kind; anything unsupported yields an error
  // string instead.
  auto prepared = prepare_installer(nsis);
  ASSERT_TRUE(std::holds_alternative<PreparedInstaller>(prepared));
  EXPECT_EQ(std::get<PreparedInstaller>(prepared).kind, InstallerKind::nsis);
  EXPECT_EQ(std::get<PreparedInstaller>(prepared).bytes, nsis);
  EXPECT_EQ(std::get<PreparedInstaller>(prepare_installer(msi)).kind, InstallerKind::msi);
  EXPECT_EQ(std::get<std::string>(prepare_installer("#!/bin/sh\nrm -rf ~\n")), "unsupported installer");
}

// Inside a zip, the installer is chosen by its entry's extension and then checked by its content;
// the entry's path plays no other part.
TEST(InstallerContent, AZipYieldsItsOneInstallerWhateverTheEntryPath) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    InstallerKind kind;
    std::string bytes;
  };
  // Paths that climb with .. or start at the root still yield the installer bytes, since the entry
  // name is never used for writing.
  std::vector<Case> cases = {
      {"deflated exe", {{"Setup 1.2.3.exe", nsis}}, InstallerKind::nsis, nsis},
      {"stored msi", {{"pkg.MSI", msi, false}}, InstallerKind::msi, msi},
      {"beside other files", {{"readme.txt", "hi"}, {"bin/", ""}, {"app.exe", nsis}}, InstallerKind::nsis, nsis},
      {"hostile path", {{"../../../../home/u/.bashrc.exe", nsis}}, InstallerKind::nsis, nsis},
      {"absolute path", {{"/etc/cron.d/x.msi", msi}}, InstallerKind::msi, msi},
  };
  for (const Case& c : cases) {
    auto prepared = prepare_installer(make_zip(c.entries));
    ASSERT_TRUE(std::holds_alternative<PreparedInstaller>(prepared))
        << c.what << ": " << std::get<std::string>(prepared);
    EXPECT_EQ(std::get<PreparedInstaller>(prepared).kind, c.kind) << c.what;
    EXPECT_EQ(std::get<PreparedInstaller>(prepared).bytes, c.bytes) << c.what;
  }

  // Written only under our own fixed name inside the folder given.
  auto dir = std::filesystem::path(testing::TempDir()) / "installer-write";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto hostile = std::get<PreparedInstaller>(prepare_installer(make_zip({{"../../evil.exe", nsis}})));
  std::string path;
  // write_installer returns false here while writing the file, so its result reads as a failure
  // flag.
  ASSERT_FALSE(write_installer(dir.string(), hostile, path));
  // The path is the given folder plus a fixed name for the kind, never the name taken from the
  // archive.
  EXPECT_EQ(path, (dir / "update-installer.exe").string());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"update-installer.exe"});
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path().parent_path() / "evil.exe"));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), nsis);
  std::filesystem::remove_all(dir);
}

TEST(InstallerContent, HostileAndBrokenArchivesAreRefused) {
  std::string bomb_data(4u << 20, '\0');  // 4 MiB of zeros deflate to a few KiB
  std::string big_zip = make_zip({{"setup.exe", nsis}});
  std::string truncated = big_zip.substr(0, big_zip.size() / 2);
  std::string bad_crc = make_zip({{"setup.exe", nsis, false}});
  // Offset 30 + 9 passes the local header and the 9-character name, so the flipped bit lies 100
  // bytes into the stored, undeflated data, and the damage can only be caught by the CRC check.
  bad_crc[30 + 9 + 100] ^= 1;  // a byte of the stored data
  std::vector<ZipEntry> many;
  many.reserve(65);
  // 65 filler entries plus the installer make 66 entries, enough to trip the entry limit.
  for (int i = 0; i < 65; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "x"});
  many.push_back({"setup.exe", nsis});

  struct Case {
    const char* what;
    std::string zip;
    std::string error;
  };
  std::vector<Case> cases = {
      {"bomb declaring a small size", make_zip({{"setup.exe", "MZ" + bomb_data, true, 4096}}),
       "the installer in the update archive is larger than it declares"},
      {"bomb declaring its size", make_zip({{"setup.exe", "MZ" + bomb_data, true}}),
       "the installer in the update archive is too large"},
      {"too many entries", make_zip(many), "the update archive holds too many entries"},
      {"two installers", make_zip({{"a.exe", nsis}, {"b.msi", msi}}),
       "the update archive holds more than one installer"},
      {"no installer", make_zip({{"setup.txt", nsis}}), "the update archive holds no installer"},
      {"installer entry that is not one", make_zip({{"setup.exe", "#!/bin/sh"}}), "unsupported installer"},
      {"a zip inside", make_zip({{"setup.exe", make_zip({{"x.exe", nsis}})}}), "unsupported installer"},
      {"truncated", truncated, "the update archive is damaged"},
      {"altered data", bad_crc, "the update archive is damaged"},
      {"only a signature", "PK", "the update archive is damaged"},
  };
  // Lowering the unpack limit to 1 MiB lets the 4 MiB bombs exceed it. The one that declares 4096
  // bytes is caught exceeding its declaration; the one that declares its true size is caught as
  // too large.
  ZipLimits limits;
  limits.max_unpacked_bytes = 1u << 20;
  for (const Case& c : cases) {
    auto prepared = prepare_installer(c.zip, limits);
    ASSERT_TRUE(std::holds_alternative<std::string>(prepared)) << c.what;
    EXPECT_EQ(std::get<std::string>(prepared), c.error) << c.what;
  }
}

// Arguments with spaces, quotes, trailing backslashes, tabs and shell-like characters must read
// back exactly as given.
TEST(InstallerCommandLine, QuotingReadsBackUnchanged) {
  for (std::string arg : {"plain", "", "two words", "C:\\Program Files\\", "say \"hi\"", "trailing\\\\", "\\\"",
                          R"(a\\"b)", "tab\there", "& calc.exe", "%PATH%", "ÄÖ 한글"}) {
    // Surrounded by two other arguments, so any quoting that merges or splits arguments changes
    // the count.
    std::string line = join_windows_arguments({"first", arg, "last"});
    EXPECT_EQ(split_windows_command_line(line), (std::vector<std::string>{"first", arg, "last"})) << line;
  }
  EXPECT_EQ(quote_windows_argument("plain"), "plain");
  // A backslash before the closing quote is doubled so it does not escape that quote: `C:\Temp
  // dir\` becomes `"C:\Temp dir\\"`.
  EXPECT_EQ(quote_windows_argument("C:\\Temp dir\\"), "\"C:\\Temp dir\\\\\"");
}

TEST(InstallerCommandLine, NsisAndMsiLines) {
  auto nsis_cmd =
      nsis_installer_command(R"(C:\Users\Kim Ha\AppData\Local\Temp\qb-1\update-installer.exe)", InstallMode::passive);
  ASSERT_TRUE(nsis_cmd);
  EXPECT_EQ(nsis_cmd->program, "C:\\Users\\Kim Ha\\AppData\\Local\\Temp\\qb-1\\update-installer.exe");
  // Passive mode gives /P /R /UPDATE, quiet gives /S /R /UPDATE, and basic UI gives only /UPDATE.
  EXPECT_EQ(nsis_cmd->parameters, "/P /R /UPDATE");
  EXPECT_EQ(nsis_installer_command("C:\\x.exe", InstallMode::quiet)->parameters, "/S /R /UPDATE");
  EXPECT_EQ(nsis_installer_command("C:\\x.exe", InstallMode::basic_ui)->parameters, "/UPDATE");

  auto msi_cmd =
      msi_installer_command(R"(C:\Windows\system32\)", R"(C:\Temp\my dir\update-installer.msi)", InstallMode::passive);
  ASSERT_TRUE(msi_cmd);
  // The system folder's trailing backslash does not double the separator before msiexec.exe.
  EXPECT_EQ(msi_cmd->program, "C:\\Windows\\system32\\msiexec.exe");
  // Compared after splitting, because the msi path containing a space comes out quoted.
  EXPECT_EQ(split_windows_command_line(msi_cmd->parameters),
            (std::vector<std::string>{"/i", "C:\\Temp\\my dir\\update-installer.msi", "/passive", "/promptrestart",
                                      "AUTOLAUNCHAPP=True"}));
  // A path without spaces stays unquoted, and a system folder without a trailing backslash still
  // works.
  EXPECT_EQ(installer_command(InstallerKind::msi, "C:\\W", "C:\\p.msi", InstallMode::quiet)->parameters,
            "/i C:\\p.msi /quiet /promptrestart AUTOLAUNCHAPP=True");

  // Paths that would change the shape of the line are refused, not quoted.
  for (const std::string& bad :
       {std::string(), std::string("C:\\a\"b.exe"), std::string("C:\\a\r\nb.exe"), std::string("C:\\a\0b.exe", 10)}) {
    EXPECT_FALSE(nsis_installer_command(bad, InstallMode::passive));
    EXPECT_FALSE(msi_installer_command("C:\\Windows\\system32", bad, InstallMode::passive));
    EXPECT_FALSE(msi_installer_command(bad, "C:\\p.msi", InstallMode::passive));
  }

  // Names must match exactly; "Passive" with a capital letter yields no mode.
  EXPECT_EQ(parse_install_mode("passive"), InstallMode::passive);
  EXPECT_EQ(parse_install_mode("basicUi"), InstallMode::basic_ui);
  EXPECT_EQ(parse_install_mode("quiet"), InstallMode::quiet);
  EXPECT_FALSE(parse_install_mode("Passive"));
  // These fixed names are the ones write_installer uses, whatever the archive's entry is called.
  EXPECT_EQ(installer_file_name(InstallerKind::nsis), "update-installer.exe");
  EXPECT_EQ(installer_file_name(InstallerKind::msi), "update-installer.msi");
}

}  // namespace
}  // namespace qb
