// Builds small ZIP archives for the updater tests, hostile ones included.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb::test {

// One archive member; data is always the unpacked content, and the CRC is taken from it whatever
// the other fields say.
struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  // When set, only the unpacked-size field of both headers takes this value: 10 bytes of data
  // declared as 1000000 still pack, and check their CRC, as 10 bytes.
  std::optional<std::uint32_t> declared_size = std::nullopt;  // a lie about the unpacked size
};

// Little-endian, low 16 bits only: put32 of 0x12345678 appends 78 56 34 12, and put16 drops any
// bits above 0xFFFF.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream s{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer; the buffer
  // sized by deflateBound plus slack lets one Z_FINISH call finish, and total_out then trims it.
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string out, directory;
  for (const ZipEntry& e : entries) {
    std::string packed = e.deflate ? raw_deflate(e.data) : e.data;
    std::uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    // Taken before the local header is written, so the directory entry points at that header's
    // first byte.
    auto offset = static_cast<std::uint32_t>(out.size());
    // Writes the fields both headers share in one order, so the local and directory copies of
    // method, CRC and sizes always agree.
    auto common = [&](std::string& h) {
      put16(h, 20);  // version needed
      put16(h, 0);   // flags
      put16(h, e.deflate ? 8 : 0);
      put16(h, 0);
      put16(h, 0);  // time, date
      put32(h, crc);
      put32(h, static_cast<std::uint32_t>(packed.size()));
      put32(h, size);
      put16(h, static_cast<std::uint32_t>(e.name.size()));
      put16(h, 0);  // extra
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += packed;
    put32(directory, 0x02014b50);
    put16(directory, 20);  // version made by
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += e.name;
  }
  // End record: both disk numbers zero, the entry count twice, then directory size and offset and
  // an empty comment; counts above 65535 would wrap in put16.
  auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace qb::test
