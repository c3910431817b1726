/*
 * Reads plugin packages in ZIP form through a file descriptor. open checks the file, then
 * read_central_directory finds the end record (or its ZIP64 form), corrects offsets for data
 * placed before the archive, parses every central header into entries_ and marks entries whose
 * data ranges overlap. read then checks one entry, reserves its size from the archive's decode
 * budget, locates its data through the local header, streams it through decode_entry via FileInput
 * and verifies the CRC-32. File access goes through pread, which carries its own offset, so reads
 * never depend on a shared file position.
 */
#include "extensions/zip_reader.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace rh::extensions {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// These are the fixed parts of the records; names, extra fields and comments follow them, with
// lengths read from the record.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// A central directory larger than this is refused instead of read into memory.
constexpr std::uint64_t kMaxCentralDirectorySize = std::uint64_t{64} << 20;
constexpr std::size_t kReadPiece = 64 * 1024;

// ZIP stores every number little-endian. The bytes are read as unsigned so that values of 128 and
// above are not sign-extended.
std::uint16_t le16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}
std::uint64_t le64(const char* p) { return std::uint64_t{le32(p)} | (std::uint64_t{le32(p + 4)} << 32); }

std::string system_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

// Reads exactly buffer.size() bytes at offset, or fails.
void pread_exact(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // An interrupted call is retried. A return of 0 means the file ended before size bytes, which
    // for a recorded range means the archive is truncated.
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ZipError("cannot read package: " + system_error_text(errno));
    }
    if (n == 0) throw ZipError("package ends early");
    done += static_cast<std::size_t>(n);
  }
}

// One entry's compressed bytes, read from the file in pieces.
class FileInput : public CompressedInput {
 public:
  FileInput(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), offset_(offset), left_(size) {}

  // Each call reads at most kReadPiece bytes into the same buffer, so the returned view lasts only
  // until the next call, as CompressedInput requires; a 150 KiB entry comes in pieces of 64, 64
  // and 22 KiB.
  std::span<const unsigned char> next() override {
    if (left_ == 0) return {};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
    pread_exact(fd_, offset_, reinterpret_cast<char*>(buffer_.data()), n);
    offset_ += n;
    left_ -= n;
    return {buffer_.data(), n};
  }

 private:
  int fd_;
  std::uint64_t offset_;
  std::uint64_t left_;
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kReadPiece);
};

// Where the central directory lies, from the end records.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;  // as recorded
  std::uint64_t end_at = 0;  // where the record that describes it starts
};

// Replaces 32-bit fields marked 0xFFFFFFFF by their values in the ZIP64 extra field.
void apply_zip64_extra(ZipEntry& entry, const char* extra, std::size_t extra_size) {
  // Only fields saturated in the central header appear in the ZIP64 block, in the order
  // uncompressed size, compressed size, offset. An entry that needs only the offset has it in the
  // block's first 8 bytes.
  const bool need_size = entry.uncompressed_size == 0xFFFFFFFF;
  const bool need_csize = entry.compressed_size == 0xFFFFFFFF;
  const bool need_offset = entry.local_header_offset == 0xFFFFFFFF;
  if (!need_size && !need_csize && !need_offset) return;
  std::size_t at = 0;
  while (at + 4 <= extra_size) {
    const std::uint16_t id = le16(extra + at);
    const std::size_t size = le16(extra + at + 2);
    const char* data = extra + at + 4;
    // A block that claims more bytes than remain ends the walk, which then reports the ZIP64 field
    // as missing.
    if (at + 4 + size > extra_size) break;
    if (id == kZip64ExtraId) {
      std::size_t pos = 0;
      auto take = [&](std::uint64_t& field) {
        if (pos + 8 > size) throw ZipError("ZIP64 extra field is too short");
        field = le64(data + pos);
        pos += 8;
      };
      if (need_size) take(entry.uncompressed_size);
      if (need_csize) take(entry.compressed_size);
      if (need_offset) take(entry.local_header_offset);
      return;
    }
    at += 4 + size;
  }
  throw ZipError("entry sizes need a ZIP64 extra field that is missing");
}

}  // namespace

ZipArchive ZipArchive::open(const std::filesystem::path& path, std::uint64_t decode_budget) {
  // O_NONBLOCK keeps open from waiting when the path is a FIFO; such a file is then refused by the
  // regular-file check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ZipError("cannot open package: " + system_error_text(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    throw ZipError("cannot read package status: " + system_error_text(error));
  }
  // The archive owns the descriptor from here on, so the throws below close it through the
  // destructor.
  ZipArchive archive(fd, status, decode_budget);
  if (!S_ISREG(status.st_mode)) throw ZipError("package is not a regular file");
  archive.read_central_directory();
  return archive;
}

ZipArchive::ZipArchive(int fd, const struct stat& status, std::uint64_t decode_budget)
    : fd_(fd), status_(status), decode_budget_(decode_budget) {}

ZipArchive::~ZipArchive() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from archive is left with descriptor -1, so only one destructor closes it.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      entries_(std::move(other.entries_)),
      decode_budget_(other.decode_budget_),
      decoded_(other.decoded_.load()) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    entries_ = std::move(other.entries_);
    decode_budget_ = other.decode_budget_;
    decoded_ = other.decoded_.load();
  }
  return *this;
}

std::string ZipArchive::read_at(std::uint64_t offset, std::size_t size) const {
  std::string out(size, '\0');
  pread_exact(fd_, offset, out.data(), size);
  return out;
}

void ZipArchive::read_central_directory() {
  const auto file_size = static_cast<std::uint64_t>(status_.st_size);
  if (file_size < kEndSize) throw ZipError("not a ZIP archive: too short");

  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndSize + kMaxCommentSize);
  const std::uint64_t tail_at = file_size - tail_size;
  const std::string tail = read_at(tail_at, static_cast<std::size_t>(tail_size));
  std::size_t end_pos = std::string::npos;
  // Scans backwards from the last position where an end record can start and takes the match
  // nearest the end whose comment length fits in the tail. With a 100-byte file, the first i tried
  // is 78.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (le32(tail.data() + i) == kEndSignature && i + kEndSize + le16(tail.data() + i + 20) <= tail.size()) {
      end_pos = i;
      break;
    }
  }
  if (end_pos == std::string::npos) throw ZipError("not a ZIP archive: no end of central directory record");
  const char* end = tail.data() + end_pos;
  // The two disk numbers, the current disk and the disk where the directory starts, must agree.
  if (le16(end + 4) != le16(end + 6)) throw ZipError("multi-disk archives are not supported");

  // The total entry count, directory size and directory offset sit at 10, 12 and 16; end_at is the
  // record's position in the file.
  Directory dir{le16(end + 10), le32(end + 12), le32(end + 16), tail_at + end_pos};

  // ZIP64: a locator right before the end record points at the ZIP64 end record.
  if (dir.end_at >= kZip64LocatorSize) {
    const std::string locator = read_at(dir.end_at - kZip64LocatorSize, kZip64LocatorSize);
    if (le32(locator.data()) == kZip64LocatorSignature) {
      const std::uint64_t record_at = le64(locator.data() + 8);
      // The locator's offset is checked against the file before 56 bytes are read there.
      if (record_at > file_size || file_size - record_at < kZip64EndSize) {
        throw ZipError("ZIP64 end record lies outside the file");
      }
      const std::string record = read_at(record_at, kZip64EndSize);
      if (le32(record.data()) != kZip64EndSignature) throw ZipError("ZIP64 end record is damaged");
      if (le32(record.data() + 16) != le32(record.data() + 20)) {
        throw ZipError("multi-disk archives are not supported");
      }
      // The ZIP64 record replaces all three values, and end_at moves to it, since the directory
      // ends where that record starts.
      dir = Directory{le64(record.data() + 32), le64(record.data() + 40), le64(record.data() + 48), record_at};
    }
  }

  // Data placed before the archive (a self-extracting stub) shifts every recorded offset.
  if (dir.size > dir.end_at || dir.offset > dir.end_at - dir.size) {
    throw ZipError("central directory lies outside the file");
  }
  // For example, a directory of 100 bytes recorded at 900 with its end record at 1100 gives a
  // shift of 100, the size of the prefix. The check above keeps this subtraction from going below
  // zero.
  const std::uint64_t shift = dir.end_at - dir.size - dir.offset;
  if (dir.size > kMaxCentralDirectorySize) throw ZipError("central directory is too large");
  // Each central header takes at least 46 bytes, so a 460-byte directory holds at most 10 entries;
  // this also caps the reserve below.
  if (dir.entries > dir.size / kCentralHeaderSize) throw ZipError("central directory is too small for its entries");

  const std::string cd = read_at(dir.offset + shift, static_cast<std::size_t>(dir.size));
  entries_.clear();
  entries_.reserve(static_cast<std::size_t>(dir.entries));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < dir.entries; ++i) {
    // Both size checks subtract from what remains instead of adding to at, so large lengths cannot
    // overflow.
    if (cd.size() - at < kCentralHeaderSize || le32(cd.data() + at) != kCentralHeaderSignature) {
      throw ZipError("central directory is damaged");
    }
    const char* h = cd.data() + at;
    const std::size_t name_size = le16(h + 28);
    const std::size_t extra_size = le16(h + 30);
    const std::size_t comment_size = le16(h + 32);
    if (cd.size() - at - kCentralHeaderSize < name_size + extra_size + comment_size) {
      throw ZipError("central directory is damaged");
    }
    ZipEntry entry;
    entry.flags = le16(h + 8);
    entry.method = le16(h + 10);
    entry.crc32 = le32(h + 16);
    entry.compressed_size = le32(h + 20);
    entry.uncompressed_size = le32(h + 24);
    entry.local_header_offset = le32(h + 42);
    entry.name.assign(h + kCentralHeaderSize, name_size);
    apply_zip64_extra(entry, h + kCentralHeaderSize + name_size, extra_size);
    // shift is at most end_at, which lies in the file, so file_size - shift cannot wrap.
    if (entry.local_header_offset > file_size - shift) throw ZipError("entry lies outside the file");
    entry.local_header_offset += shift;
    entries_.push_back(std::move(entry));
    at += kCentralHeaderSize + name_size + extra_size + comment_size;
  }
  mark_overlapping_entries();
}

void ZipArchive::mark_overlapping_entries() {
  // Each entry takes at least its local header's fixed part and its compressed data from its
  // offset on. Sorted by offset, a run of entries each starting before the furthest end so
  // far shares bytes: every entry of such a run is marked.
  auto span_end = [](const ZipEntry& e) {
    const std::uint64_t fixed_end = e.local_header_offset + kLocalHeaderSize;  // offsets lie in the file
    // A compressed size that would overflow the sum counts as reaching the end of the number
    // range.
    return e.compressed_size > UINT64_MAX - fixed_end ? UINT64_MAX : fixed_end + e.compressed_size;
  };
  std::vector<std::size_t> order(entries_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries_[a].local_header_offset < entries_[b].local_header_offset;
  });
  std::size_t run_start = 0;
  std::uint64_t run_end = 0;
  // k runs one past the end so that the last run is closed too. For example, A at 0 with 100 bytes
  // ends at 130; B at 50 starts before 130 and joins the run; C at 200 starts a new run, so A and
  // B are marked.
  for (std::size_t k = 0; k <= order.size(); ++k) {
    if (k < order.size() && k > run_start && entries_[order[k]].local_header_offset < run_end) {
      run_end = std::max(run_end, span_end(entries_[order[k]]));
      continue;
    }
    if (k - run_start > 1)
      for (std::size_t j = run_start; j < k; ++j) entries_[order[j]].overlaps = true;
    if (k == order.size()) break;
    run_start = k;
    run_end = span_end(entries_[order[k]]);
  }
}

std::string ZipArchive::read(const ZipEntry& entry, std::size_t max_size) const {
  // The checks run from cheapest to costliest: flags, overlap, size cap, budget, then file reads.
  if (entry.encrypted()) throw ZipError(fmt::format("entry {} is encrypted", entry.name));
  if (entry.overlaps) throw ZipError(fmt::format("entry {} shares its data with another entry", entry.name));
  if (entry.uncompressed_size > max_size) {
    throw ZipError(fmt::format("entry {} would inflate to {} bytes, more than the {} allowed", entry.name,
                               entry.uncompressed_size, max_size));
  }
  // Take the entry's size from the archive's budget before any work is done for it.
  std::uint64_t decoded = decoded_.load();
  // The compare-exchange loop reserves the size atomically against other reads on the same
  // archive. A failed exchange reloads decoded, and the budget is checked again.
  do {
    // Written as a subtraction so that a huge size cannot overflow the sum.
    if (entry.uncompressed_size > decode_budget_ - decoded) {
      throw ZipError(fmt::format("entry {} would take the archive past the {} bytes it may decode", entry.name,
                                 decode_budget_));
    }
  } while (!decoded_.compare_exchange_weak(decoded, decoded + entry.uncompressed_size));
  const auto file_size = static_cast<std::uint64_t>(status_.st_size);
  if (entry.local_header_offset > file_size || file_size - entry.local_header_offset < kLocalHeaderSize) {
    throw ZipError(fmt::format("entry {} lies outside the file", entry.name));
  }
  const std::string local = read_at(entry.local_header_offset, kLocalHeaderSize);
  if (le32(local.data()) != kLocalHeaderSignature) {
    throw ZipError(fmt::format("entry {} has no local header", entry.name));
  }
  // The data start uses the local header's own name and extra lengths, which may differ from the
  // central ones.
  const std::uint64_t data_at =
      entry.local_header_offset + kLocalHeaderSize + le16(local.data() + 26) + le16(local.data() + 28);
  if (data_at > file_size || file_size - data_at < entry.compressed_size) {
    throw ZipError(fmt::format("entry {} lies outside the file", entry.name));
  }

  // The decoder is only ever handed compressed_size bytes starting from data_at.
  FileInput input(fd_, data_at, entry.compressed_size);
  std::string out;
  try {
    decode_entry(entry.method, input, static_cast<std::size_t>(entry.uncompressed_size), out);
  } catch (const ZipError& e) {
    throw ZipError(fmt::format("entry {}: {}", entry.name, e.what()));
  }
  // crc32_z takes a size_t length, so even entries above 4 GiB are checked in a single call.
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  if (crc != entry.crc32) {
    throw ZipError(fmt::format("entry {} fails its CRC-32 check ({:08x}, recorded {:08x})", entry.name, crc,
                               entry.crc32));
  }
  return out;
}

}  // namespace rh::extensions
