// The package reader. The first byte picks what the rest is: 0 a whole archive (every entry
// listed and read), otherwise the compressed data of one entry for one codec, with the two
// bytes after the selector as the entry's recorded size.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "extensions/zip_codec.hpp"
#include "extensions/zip_reader.hpp"

namespace {

namespace ext = rh::extensions;

constexpr std::size_t kEntryCap = 1 << 20;

constexpr std::array<std::uint16_t, 7> kMethods = {
    ext::zip_method::kStored, ext::zip_method::kDeflate, ext::zip_method::kDeflate64,
    ext::zip_method::kBzip2,  ext::zip_method::kLzma,    ext::zip_method::kZstd,
    ext::zip_method::kXz};

// Hands the bytes out in small pieces, so decoders meet piece boundaries.
class PieceInput : public ext::CompressedInput {
 public:
  explicit PieceInput(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::span<const unsigned char> next() override {
    const std::size_t n = std::min<std::size_t>(bytes_.size(), 61);
    auto piece = bytes_.first(n);
    bytes_ = bytes_.subspan(n);
    return piece;
  }

 private:
  std::span<const unsigned char> bytes_;
};

void read_archive(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fuzz-zip", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  try {
    auto archive = ext::ZipArchive::open("/proc/self/fd/" + std::to_string(fd));
    for (const ext::ZipEntry& entry : archive.entries()) {
      try {
        const std::string bytes = archive.read(entry, kEntryCap);
        if (bytes.size() != entry.uncompressed_size) std::abort();
      } catch (const ext::ZipError&) {
      }
    }
  } catch (const ext::ZipError&) {
  }
  close(fd);
}

void decode_one(std::uint8_t selector, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t entry_size = static_cast<std::size_t>(data[0]) << 8 | data[1];
  PieceInput input(std::span<const unsigned char>(data + 2, size - 2));
  std::string out;
  try {
    ext::decode_entry(kMethods[(selector - 1) % kMethods.size()], input, entry_size, out);
  } catch (const ext::ZipError&) {
    return;
  }
  if (out.size() != entry_size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0) {
    read_archive(data + 1, size - 1);
  } else {
    decode_one(data[0], data + 1, size - 1);
  }
  return 0;
}
