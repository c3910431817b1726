#pragma once
// A small ZIP writer for test fixtures: entries stored or compressed with deflate, LZMA, XZ or
// Zstandard (the methods 7-Zip cannot write into a ZIP come from here), and entries whose
// recorded CRC, size or flags lie, for damaged packages.
//
//   ZipWriter zip;
//   zip.add("plugin.json", R"({"name":"A"})", ZipWriter::kXz);
//   zip.write_to(dir / "A.rh3");

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh::test {

class ZipWriter {
 public:
  static constexpr std::uint16_t kStored = 0;
  static constexpr std::uint16_t kDeflate = 8;
  static constexpr std::uint16_t kLzma = 14;  // written without an end marker
  static constexpr std::uint16_t kZstd = 93;
  static constexpr std::uint16_t kXz = 95;

  // The bytes as the method stores them.
  static std::string compress(std::uint16_t method, std::string_view data);

  // An entry whose recorded CRC and size match its data.
  void add(std::string name, std::string_view data, std::uint16_t method = kStored);

  // An entry given as already-compressed bytes with whatever CRC, size and flags it claims.
  void add_raw(std::string name, std::string compressed, std::uint16_t method, std::uint32_t crc,
               std::uint64_t uncompressed_size, std::uint16_t flags = 0);

  // With zip64, every size and offset goes through the ZIP64 extra field and end records.
  std::string finish(bool zip64 = false) const;
  void write_to(const std::filesystem::path& path, bool zip64 = false) const;

  static std::uint32_t crc32(std::string_view data);

 private:
  struct Entry {
    std::string name;
    std::string compressed;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint16_t flags;
  };
  std::vector<Entry> entries_;
};

}  // namespace rh::test
