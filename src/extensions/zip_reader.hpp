#pragma once
// A ZIP reader for plugin packages. Opening reads the central directory (ZIP64 included) and
// lists the entries in the archive's own order; reading an entry checks its local header,
// decodes it (see zip_codec.hpp) up to a size cap the caller picks, and verifies its CRC-32.
// Entry names are the stored bytes, unconverted.
//
//   auto archive = ZipArchive::open(path);
//   for (const ZipEntry& e : archive.entries())
//     if (e.name == "plugin.json") text = archive.read(e, 16 << 20);
//
// Every failure is a ZipError whose message says what was wrong. An archive decodes at most a
// fixed number of bytes in all (its budget), however many entries are read, so a small file
// cannot make its readers inflate gigabytes.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/zip_codec.hpp"

namespace rh::extensions {

struct ZipEntry {
  std::string name;                       // as stored in the central directory
  std::uint16_t method = 0;               // compression method (zip_method)
  std::uint16_t flags = 0;                // general-purpose bit flags
  std::uint32_t crc32 = 0;                // of the decoded bytes
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // from the start of the file
  // Its local header and data share bytes with another entry's: such entries are never read
  // (an archive could otherwise make many entries of one small compressed stream).
  bool overlaps = false;

  bool encrypted() const { return (flags & 0x0001) != 0; }
};

class ZipArchive {
 public:
  // Opens the file without blocking (a FIFO or device is refused, never waited on), requires a
  // regular file, and reads its central directory. Throws ZipError, whose message carries the
  // system's error text when the file cannot be opened.
  static ZipArchive open(const std::filesystem::path& path, std::uint64_t decode_budget = kDecodeBudget);

  // The bytes all reads of one archive may decode together: room for a manifest at its cap
  // and more, far beyond what a plugin package needs.
  static constexpr std::uint64_t kDecodeBudget = std::uint64_t{64} << 20;

  ~ZipArchive();
  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<ZipEntry>& entries() const noexcept { return entries_; }

  // The file's status when it was opened.
  const struct stat& file_status() const noexcept { return status_; }

  // The entry's decoded bytes. Throws ZipError when the entry is encrypted, its recorded size
  // is above `max_size`, its local header or data is damaged, its method is unsupported, or the
  // CRC-32 of the decoded bytes differs from the recorded one; and when the entry overlaps
  // another or its recorded size would take the archive past its decode budget (each read
  // takes its entry's recorded size from the budget, whether it succeeds or not).
  std::string read(const ZipEntry& entry, std::size_t max_size) const;

 private:
  ZipArchive(int fd, const struct stat& status, std::uint64_t decode_budget);
  void read_central_directory();
  void mark_overlapping_entries();
  std::string read_at(std::uint64_t offset, std::size_t size) const;

  int fd_ = -1;          // owned, read with pread only, so reads from several threads are safe
  struct stat status_ {};
  std::vector<ZipEntry> entries_;
  std::uint64_t decode_budget_ = 0;
  mutable std::atomic<std::uint64_t> decoded_{0};  // recorded sizes of the reads so far
};

}  // namespace rh::extensions
