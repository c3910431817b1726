/*
 * Builds ZIP archives in memory for tests, compressing each entry with zlib, liblzma or zstd
 * according to its method number. add compresses the data and records its real CRC and size, while
 * add_raw stores bytes and metadata exactly as given, so both feed the same entries_ list. finish
 * lays out every local header and its data in add order, collects the matching central directory
 * records alongside, and appends the end records; write_to just saves that result. Entries carry
 * no timestamps, so output depends only on the entries and the zip64 choice.
 */
#include "support/zip_writer.hpp"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <stdexcept>

namespace rh::test {
namespace {

// Little-endian writers: put32(out, 0x04034b50) appends the bytes 50 4b 03 04, and bits above the
// field width are dropped by the masks.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

// Negative window bits give raw deflate with no zlib header or trailer, which is what ZIP stores;
// deflateBound sizes the buffer so one Z_FINISH call is enough.
std::string deflate_raw(std::string_view data) {
  z_stream s{};
  if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string run_lzma(lzma_stream& s, std::string_view data) {
  // One LZMA_FINISH call into a fixed buffer; if the output does not fit, the return code is not
  // LZMA_STREAM_END and this throws, after lzma_end has freed the stream.
  std::string out(data.size() + data.size() / 2 + 4096, '\0');
  s.next_in = reinterpret_cast<const uint8_t*>(data.data());
  s.avail_in = data.size();
  s.next_out = reinterpret_cast<uint8_t*>(out.data());
  s.avail_out = out.size();
  const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) throw std::runtime_error("liblzma failed");
  return out;
}

std::string xz(std::string_view data) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_easy_encoder(&s, 6, LZMA_CHECK_CRC64) != LZMA_OK) throw std::runtime_error("liblzma");
  return run_lzma(s, data);
}

// ZIP's LZMA: version 2 bytes, property size 2 bytes, 5 property bytes, raw LZMA1 data.
std::string zip_lzma(std::string_view data) {
  // The 64 KiB dictionary replaces the preset's, and the header below records it as a 4-byte
  // little-endian value.
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 6);
  options.dict_size = 1 << 16;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("liblzma");
  std::string body = run_lzma(s, data);
  std::string out;
  out.push_back(9);  // encoder version 9.20
  out.push_back(20);
  put16(out, 5);
  // Packs lc, lp and pb into one byte; preset 6 has lc=3, lp=0, pb=2, giving (2*5+0)*9+3 = 93.
  out.push_back(static_cast<char>((options.pb * 5 + options.lp) * 9 + options.lc));
  put32(out, options.dict_size);
  // LZMA1 raw encoding always ends with an end marker; the data is read by its recorded size
  // either way.
  return out + body;
}

std::string zstd(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 19);
  if (ZSTD_isError(n)) throw std::runtime_error("zstd failed");
  out.resize(n);
  return out;
}

}  // namespace

std::uint32_t ZipWriter::crc32(std::string_view data) {
  // Starting value 0 makes this a fresh CRC-32 of the whole input.
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string ZipWriter::compress(std::uint16_t method, std::string_view data) {
  switch (method) {
    case kStored: return std::string(data);
    case kDeflate: return deflate_raw(data);
    case kLzma: return zip_lzma(data);
    case kZstd: return zstd(data);
    case kXz: return xz(data);
    default: throw std::invalid_argument("ZipWriter cannot write this method");
  }
}

void ZipWriter::add(std::string name, std::string_view data, std::uint16_t method) {
  // The CRC and size come from the uncompressed data; LZMA entries get flags 2, all other methods
  // 0.
  add_raw(std::move(name), compress(method, data), method, crc32(data), data.size(), method == kLzma ? 2 : 0);
}

void ZipWriter::add_raw(std::string name, std::string compressed, std::uint16_t method, std::uint32_t crc,
                        std::uint64_t uncompressed_size, std::uint16_t flags) {
  entries_.push_back(Entry{std::move(name), std::move(compressed), method, crc, uncompressed_size, flags});
}

std::string ZipWriter::finish(bool zip64) const {
  std::string out;
  std::string central;
  const std::uint16_t version = zip64 ? 45 : 63;
  for (const Entry& e : entries_) {
    // Taken before the local header is written, so it is the header's own start, stored later in
    // the central record.
    const std::uint64_t offset = out.size();
    put32(out, 0x04034b50);
    put16(out, version);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);  // time and date
    put32(out, e.crc);
    put32(out, zip64 ? 0xFFFFFFFF : e.compressed.size());
    put32(out, zip64 ? 0xFFFFFFFF : e.size);
    put16(out, e.name.size());
    // 20 is the extra field: 4 bytes of tag and length plus two 8-byte sizes.
    put16(out, zip64 ? 20 : 0);
    out += e.name;
    if (zip64) {
      put16(out, 0x0001);
      put16(out, 16);
      put64(out, e.size);
      put64(out, e.compressed.size());
    }
    out += e.compressed;

    put32(central, 0x02014b50);
    // The high byte 3 marks the creating system as Unix, which makes the external attributes below
    // a Unix mode.
    put16(central, (3 << 8) | version);
    put16(central, version);
    put16(central, e.flags);
    put16(central, e.method);
    put32(central, 0);
    put32(central, e.crc);
    put32(central, zip64 ? 0xFFFFFFFF : e.compressed.size());
    put32(central, zip64 ? 0xFFFFFFFF : e.size);
    put16(central, e.name.size());
    // 28 bytes: the tag and length plus uncompressed size, compressed size and local header
    // offset.
    put16(central, zip64 ? 28 : 0);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // Mode 0100644 (regular file, rw-r--r--) goes in the upper 16 bits.
    put32(central, 0100644u << 16);
    put32(central, zip64 ? 0xFFFFFFFF : offset);
    central += e.name;
    if (zip64) {
      put16(central, 0x0001);
      put16(central, 24);
      put64(central, e.size);
      put64(central, e.compressed.size());
      put64(central, offset);
    }
  }
  const std::uint64_t central_at = out.size();
  out += central;
  if (zip64) {
    const std::uint64_t record_at = out.size();
    put32(out, 0x06064b50);
    // 44 is the record's length after its signature and this size field.
    put64(out, 44);
    put16(out, version);
    put16(out, version);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries_.size());
    put64(out, entries_.size());
    put64(out, central.size());
    put64(out, central_at);
    // The locator follows the ZIP64 record, points back to record_at and reports one disk in
    // total.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_at);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The 0xFFFF and 0xFFFFFFFF values send readers to the ZIP64 record for the real counts, size
  // and offset.
  put16(out, zip64 ? 0xFFFF : entries_.size());
  put16(out, zip64 ? 0xFFFF : entries_.size());
  put32(out, zip64 ? 0xFFFFFFFF : central.size());
  put32(out, zip64 ? 0xFFFFFFFF : central_at);
  put16(out, 0);
  return out;
}

void ZipWriter::write_to(const std::filesystem::path& path, bool zip64) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The file has already been truncated when it opens; a failed open also leaves the stream
  // failed, so the single check after write covers both.
  const std::string bytes = finish(zip64);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace rh::test
