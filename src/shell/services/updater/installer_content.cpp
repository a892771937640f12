/*
 * Turns verified download bytes into an installer to run, judging content only by its first bytes.
 * A ZIP is read from its end record to its central directory, where exactly one entry named .exe
 * or .msi must be found. That entry is read from its local header, unpacked when stored or
 * deflated, checked against its declared size and CRC-32, then classified again. Offsets are
 * checked against the buffer before reading, and the limits cap the entry count and the unpacked
 * size.
 */
#include "shell/services/updater/installer_content.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>

namespace qb {
namespace {

constexpr std::string_view msi_signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::size_t end_of_directory_size = 22;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;

// Little-endian, like every ZIP field; callers keep at + 1 (at + 3 for read_u32) inside bytes.
std::uint32_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return read_u16(bytes, at) | (read_u16(bytes, at + 2) << 16);
}

bool ends_with_installer_name(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".exe" || tail == ".msi";
}

struct Entry {
  std::uint32_t method = 0, flags = 0, crc = 0;
  std::uint64_t compressed = 0, unpacked = 0, local_offset = 0;
};

std::variant<Entry, std::string> find_installer_entry(std::string_view zip, const ZipLimits& limits) {
  if (zip.size() < end_of_directory_size) return std::string("the update archive is damaged");
  // The end record sits in the last 64 KiB + 22 bytes (its comment is at most 65535 bytes).
  std::size_t lowest = zip.size() > 0xFFFF + end_of_directory_size ? zip.size() - 0xFFFF - end_of_directory_size : 0;
  std::optional<std::size_t> end;
  // Scans backwards from the last offset where a 22-byte record fits, so the record nearest the
  // end wins. For a 100-byte file that means offsets 78 down to 0.
  for (std::size_t at = zip.size() - end_of_directory_size + 1; at-- > lowest;) {
    if (read_u32(zip, at) == end_of_directory_signature) {
      end = at;
      break;
    }
  }
  if (!end) return std::string("the update archive is damaged");
  // Offsets 10, 12 and 16 of the end record hold the total entry count, the directory size and the
  // directory offset.
  std::uint32_t count = read_u16(zip, *end + 10);
  std::uint64_t directory_size = read_u32(zip, *end + 12);
  std::uint64_t directory_offset = read_u32(zip, *end + 16);
  // All-ones values mark a ZIP64 archive, whose real numbers are stored elsewhere and are not read
  // here.
  if (count == 0xFFFF || directory_offset == 0xFFFFFFFF) return std::string("the update archive is too large");
  if (count > limits.max_entries) return std::string("the update archive holds too many entries");
  // The directory must lie before the end record; the 64-bit sum cannot wrap for 32-bit inputs.
  if (directory_offset + directory_size > *end) return std::string("the update archive is damaged");

  std::optional<Entry> found;
  std::size_t at = directory_offset;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Extra and comment lengths are only skipped over; a skip past the directory is caught when
    // the next header is checked here.
    if (at + central_header_size > *end || read_u32(zip, at) != central_header_signature)
      return std::string("the update archive is damaged");
    Entry entry;
    // Central header offsets: flags 8, method 10, CRC 16, compressed size 20, unpacked size 24,
    // name, extra and comment lengths 28 to 32, local header offset 42.
    entry.flags = read_u16(zip, at + 8);
    entry.method = read_u16(zip, at + 10);
    entry.crc = read_u32(zip, at + 16);
    entry.compressed = read_u32(zip, at + 20);
    entry.unpacked = read_u32(zip, at + 24);
    std::size_t name_length = read_u16(zip, at + 28);
    std::size_t extra_length = read_u16(zip, at + 30);
    std::size_t comment_length = read_u16(zip, at + 32);
    entry.local_offset = read_u32(zip, at + 42);
    if (at + central_header_size + name_length > *end) return std::string("the update archive is damaged");
    std::string_view name = zip.substr(at + central_header_size, name_length);
    at += central_header_size + name_length + extra_length + comment_length;
    // Folders and entries not ending in .exe or .msi are skipped; the suffix is matched
    // case-insensitively, so SETUP.EXE counts.
    if (name.empty() || name.back() == '/' || !ends_with_installer_name(name)) continue;
    if (found) return std::string("the update archive holds more than one installer");
    found = entry;
  }
  if (!found) return std::string("the update archive holds no installer");
  return *found;
}

// The entry's bytes into out, or an error text.
std::optional<std::string> unpack_entry(std::string_view zip, const Entry& entry, const ZipLimits& limits,
                                        std::string& out) {
  // Bit 0 of the general-purpose flags marks an encrypted entry.
  if (entry.flags & 1) return std::string("the update archive is encrypted");
  if (entry.unpacked > limits.max_unpacked_bytes)
    return std::string("the installer in the update archive is too large");
  std::size_t at = entry.local_offset;
  if (at + local_header_size > zip.size() || read_u32(zip, at) != local_header_signature)
    return std::string("the update archive is damaged");
  // The data follows the local header's own name and extra lengths (offsets 26 and 28), which can
  // differ from the central directory's.
  std::size_t data = at + local_header_size + read_u16(zip, at + 26) + read_u16(zip, at + 28);
  // Written as a subtraction so that data plus the compressed size cannot overflow.
  if (data > zip.size() || entry.compressed > zip.size() - data) return std::string("the update archive is damaged");
  std::string_view packed = zip.substr(data, entry.compressed);

  if (entry.method == 0) {
    // A stored entry's sizes must agree, since its bytes are copied as they are.
    if (entry.compressed != entry.unpacked) return std::string("the update archive is damaged");
    out.assign(packed);
  } else if (entry.method == 8) {
    // Inflates into exactly the declared size: more output than declared is refused, not buffered.
    out.resize(entry.unpacked);
    z_stream stream{};
    // -MAX_WBITS selects raw deflate, the form ZIP uses, with no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::string("cannot unpack the update archive");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH suffices: the whole input is present and out already has the declared
    // size.
    int rc = inflate(&stream, Z_FINISH);
    std::uint64_t produced = stream.total_out;
    bool more_output = false;
    // A full buffer with Z_BUF_ERROR means the stream has not ended yet; one byte of extra room
    // shows whether it ends now or would produce more. Z_BUF_ERROR with room left means the input
    // ran out, which stays an error below.
    if (rc == Z_BUF_ERROR && stream.avail_out == 0) {
      unsigned char probe = 0;
      stream.next_out = &probe;
      stream.avail_out = 1;
      more_output = inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out > produced;
      rc = Z_STREAM_END;
    }
    inflateEnd(&stream);
    if (more_output) return std::string("the installer in the update archive is larger than it declares");
    // A stream that ends before filling the buffer leaves produced below the declared size and is
    // refused.
    if (rc != Z_STREAM_END || produced != entry.unpacked) return std::string("the update archive is damaged");
  } else {
    return std::string("the update archive uses an unsupported compression");
  }
  // Stored and deflated entries alike are checked against the central directory's CRC.
  auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != entry.crc) return std::string("the update archive is damaged");
  return std::nullopt;
}

}  // namespace

ContentKind classify_content(std::string_view bytes) {
  // Any image starting with "MZ" is taken as NSIS here.
  if (bytes.starts_with("MZ")) return ContentKind::nsis;
  if (bytes.starts_with(msi_signature)) return ContentKind::msi;
  if (bytes.starts_with("PK")) return ContentKind::zip;
  return ContentKind::other;
}

std::variant<PreparedInstaller, std::string> prepare_installer(std::string bytes, const ZipLimits& limits) {
  ContentKind kind = classify_content(bytes);
  if (kind == ContentKind::zip) {
    auto entry = find_installer_entry(bytes, limits);
    if (auto* error = std::get_if<std::string>(&entry)) return *error;
    std::string unpacked;
    if (auto error = unpack_entry(bytes, std::get<Entry>(entry), limits, unpacked)) return *error;
    bytes = std::move(unpacked);
    // Classified again without a second unpack, so a ZIP inside the ZIP ends as "unsupported
    // installer".
    kind = classify_content(bytes);
  }
  if (kind == ContentKind::nsis) return PreparedInstaller{InstallerKind::nsis, std::move(bytes)};
  if (kind == ContentKind::msi) return PreparedInstaller{InstallerKind::msi, std::move(bytes)};
  return std::string("unsupported installer");
}

}  // namespace qb
