/*
 * Decodes one ZIP entry into a string of exactly its recorded size. decode_entry looks the method
 * up in a fixed table, sizes the output, wraps the entry's CompressedInput in a CompressedFeed and
 * hands both to the method's decoder. Each decoder pulls pieces with peek, reports what its
 * library took with consume, and stops once the OutputWindow is full; a feed that ends first
 * throws. Library streams live in small owners whose destructors release them on every exit,
 * throws included.
 */
#include "extensions/zip_codec.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "extensions/deflate64.hpp"
#include "extensions/zip_feed.hpp"

namespace rh::extensions {
namespace {

// Where decoded bytes go: the first `size` bytes of out, nothing past them.
struct OutputWindow {
  // base is the start of the presized output string, size the recorded length and produced the
  // count already filled; produced never passes size, so room stays non-negative.
  unsigned char* base;
  std::size_t size;
  std::size_t produced = 0;

  unsigned char* cursor() const { return base + produced; }
  std::size_t room() const { return size - produced; }
  bool full() const { return produced == size; }
};

// The C libraries count in unsigned int: hand them at most that much at a time.
unsigned int clamp_uint(std::size_t n) { return static_cast<unsigned int>(std::min<std::size_t>(n, UINT_MAX)); }

// Copies piece by piece: a 10-byte entry fed in pieces of 4 copies 4, 4 and 2, and leaves the rest
// of the last piece unread.
void decode_stored(CompressedFeed& feed, OutputWindow& out) {
  while (!out.full()) {
    const auto piece = feed.peek();
    if (piece.empty()) CompressedFeed::throw_ended();
    const std::size_t n = std::min(piece.size(), out.room());
    std::memcpy(out.cursor(), piece.data(), n);
    out.produced += n;
    feed.consume(n);
  }
}

struct ZlibInflate {
  z_stream s{};
  ZlibInflate() {
    // A negative window size selects raw deflate with no zlib header or checksum, which is the
    // form ZIP stores.
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) throw ZipError("zlib could not be set up");
  }
  ~ZlibInflate() { inflateEnd(&s); }
  ZlibInflate(const ZlibInflate&) = delete;
  ZlibInflate& operator=(const ZlibInflate&) = delete;
};

void decode_deflate(CompressedFeed& feed, OutputWindow& out) {
  ZlibInflate z;
  while (!out.full()) {
    const auto piece = feed.peek();
    if (piece.empty()) CompressedFeed::throw_ended();
    z.s.next_in = const_cast<Bytef*>(piece.data());
    z.s.avail_in = clamp_uint(piece.size());
    z.s.next_out = out.cursor();
    z.s.avail_out = clamp_uint(out.room());
    // The library advances next_in and avail_in itself, so the differences from these values are
    // what it read and wrote in this round.
    const unsigned int before_in = z.s.avail_in;
    const unsigned int before_out = z.s.avail_out;
    const int rc = inflate(&z.s, Z_NO_FLUSH);
    feed.consume(before_in - z.s.avail_in);
    out.produced += before_out - z.s.avail_out;
    // A stream that ends while room is left means the recorded size is larger than the data.
    // Z_BUF_ERROR only reports that no progress was possible this round, so it is not treated as
    // damage.
    if (rc == Z_STREAM_END) {
      if (!out.full()) CompressedFeed::throw_ended();
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      throw ZipError(fmt::format("deflate data is damaged: {}", z.s.msg ? z.s.msg : "unknown error"));
    }
  }
}

void decode_deflate64(CompressedFeed& feed, OutputWindow& out) { inflate64(feed, out.base, out.size); }

struct Bzip2Decompress {
  bz_stream s{};
  Bzip2Decompress() {
    // The two zeroes ask for no diagnostic output and for the normal, faster memory mode.
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) throw ZipError("libbz2 could not be set up");
  }
  ~Bzip2Decompress() { BZ2_bzDecompressEnd(&s); }
  Bzip2Decompress(const Bzip2Decompress&) = delete;
  Bzip2Decompress& operator=(const Bzip2Decompress&) = delete;
};

void decode_bzip2(CompressedFeed& feed, OutputWindow& out) {
  // Held through a pointer so that a finished stream can be swapped for a new one inside the loop;
  // the unique_ptr releases the old one.
  auto bz = std::make_unique<Bzip2Decompress>();
  while (!out.full()) {
    const auto piece = feed.peek();
    if (piece.empty()) CompressedFeed::throw_ended();
    bz->s.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece.data()));
    bz->s.avail_in = clamp_uint(piece.size());
    bz->s.next_out = reinterpret_cast<char*>(out.cursor());
    bz->s.avail_out = clamp_uint(out.room());
    const unsigned int before_in = bz->s.avail_in;
    const unsigned int before_out = bz->s.avail_out;
    const int rc = BZ2_bzDecompress(&bz->s);
    feed.consume(before_in - bz->s.avail_in);
    out.produced += before_out - bz->s.avail_out;
    if (rc == BZ_STREAM_END) {
      // Some writers put several bzip2 streams one after the other: go on with a fresh one.
      if (!out.full()) bz = std::make_unique<Bzip2Decompress>();
    } else if (rc != BZ_OK) {
      throw ZipError(fmt::format("bzip2 data is damaged (libbz2 error {})", rc));
    }
  }
}

struct LzmaStream {
  lzma_stream s = LZMA_STREAM_INIT;
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&s); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
};

std::string lzma_failure(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEM_ERROR: return "liblzma ran out of memory";
    case LZMA_MEMLIMIT_ERROR: return "XZ data needs more memory than allowed";
    case LZMA_FORMAT_ERROR: return "XZ data has no valid header";
    case LZMA_OPTIONS_ERROR: return "LZMA data uses unsupported options";
    case LZMA_DATA_ERROR: return "LZMA data is damaged";
    case LZMA_BUF_ERROR: return "compressed data ends before the entry's recorded size";
    default: return fmt::format("liblzma error {}", static_cast<int>(rc));
  }
}

// Runs a set-up liblzma decoder until the window is full.
void pump_lzma(LzmaStream& lz, CompressedFeed& feed, OutputWindow& out) {
  while (!out.full()) {
    const auto piece = feed.peek();
    if (piece.empty()) CompressedFeed::throw_ended();
    lz.s.next_in = piece.data();
    lz.s.avail_in = piece.size();
    lz.s.next_out = out.cursor();
    lz.s.avail_out = out.room();
    const lzma_ret rc = lzma_code(&lz.s, LZMA_RUN);
    feed.consume(piece.size() - lz.s.avail_in);
    // avail_out was set to the room, so what remains of it gives the total filled: with size 100
    // and avail_out 30, produced becomes 70.
    out.produced = out.size - lz.s.avail_out;
    if (rc == LZMA_STREAM_END) {
      if (!out.full()) CompressedFeed::throw_ended();
    } else if (rc != LZMA_OK) {
      throw ZipError(lzma_failure(rc));
    }
  }
}

// The ZIP form of LZMA: a 2-byte encoder version, a 2-byte property size (5), then the
// properties (lc/lp/pb byte and 32-bit dictionary size) and the raw LZMA1 data, with or
// without an end marker (general-purpose flag bit 1); liblzma's raw decoder takes both.
void decode_lzma(CompressedFeed& feed, OutputWindow& out) {
  std::array<unsigned char, 9> header{};
  for (auto& b : header) b = feed.byte();
  // Bytes 0 and 1 hold the encoder version and are not checked; bytes 2 and 3 hold the property
  // size, little-endian.
  const unsigned props_size = header[2] | (header[3] << 8);
  if (props_size != 5) throw ZipError(fmt::format("LZMA entry has {} property bytes, expected 5", props_size));
  unsigned lclppb = header[4];
  if (lclppb >= 9 * 5 * 5) throw ZipError("LZMA entry has invalid properties");
  lzma_options_lzma options{};
  // lclppb packs (pb * 5 + lp) * 9 + lc. For 93: lc is 3, then 93 / 9 = 10, so lp is 0 and pb is
  // 2.
  options.lc = lclppb % 9;
  lclppb /= 9;
  options.lp = lclppb % 5;
  options.pb = lclppb / 5;
  const std::uint32_t dict = header[5] | (header[6] << 8) | (header[7] << 16) | (std::uint32_t{header[8]} << 24);
  // A dictionary larger than the whole output is never used: keep a hostile header from
  // reserving gigabytes for a small entry.
  const std::size_t useful = std::max<std::size_t>(out.size, LZMA_DICT_SIZE_MIN);
  // For example, a header that asks for 64 MiB on a 1000-byte entry gets the library minimum, and
  // a 1 MiB request on a 10 MiB entry keeps its 1 MiB.
  options.dict_size = static_cast<std::uint32_t>(std::clamp<std::size_t>(dict, LZMA_DICT_SIZE_MIN, useful));
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  LzmaStream lz;
  const lzma_ret rc = lzma_raw_decoder(&lz.s, filters);
  if (rc != LZMA_OK) throw ZipError(lzma_failure(rc));
  pump_lzma(lz, feed, out);
}

constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{64} << 20;

void decode_xz(CompressedFeed& feed, OutputWindow& out) {
  LzmaStream lz;
  // LZMA_CONCATENATED lets the decoder go on across .xz streams placed one after another; the 64
  // MiB limit makes larger memory needs fail with LZMA_MEMLIMIT_ERROR.
  const lzma_ret rc = lzma_stream_decoder(&lz.s, kXzMemoryLimit, LZMA_CONCATENATED);
  if (rc != LZMA_OK) throw ZipError(lzma_failure(rc));
  pump_lzma(lz, feed, out);
}

struct ZstdContext {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  ZstdContext() {
    if (!ctx) throw ZipError("libzstd could not be set up");
  }
  ~ZstdContext() { ZSTD_freeDCtx(ctx); }
  ZstdContext(const ZstdContext&) = delete;
  ZstdContext& operator=(const ZstdContext&) = delete;
};

// Frames with a window above 32 MiB are refused rather than allocated.
constexpr int kZstdWindowLogMax = 25;

void decode_zstd(CompressedFeed& feed, OutputWindow& out) {
  ZstdContext z;
  ZSTD_DCtx_setParameter(z.ctx, ZSTD_d_windowLogMax, kZstdWindowLogMax);
  while (!out.full()) {
    const auto piece = feed.peek();
    if (piece.empty()) CompressedFeed::throw_ended();
    // zstd reports progress in the pos fields instead of moving pointers, so in.pos is what was
    // read and o.pos what was written in this round.
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    ZSTD_outBuffer o{out.cursor(), out.room(), 0};
    const std::size_t rc = ZSTD_decompressStream(z.ctx, &o, &in);
    if (ZSTD_isError(rc)) throw ZipError(fmt::format("Zstandard data is damaged: {}", ZSTD_getErrorName(rc)));
    feed.consume(in.pos);
    out.produced += o.pos;
  }
}

using Decoder = void (*)(CompressedFeed&, OutputWindow&);

struct MethodEntry {
  std::uint16_t method;
  Decoder decode;
};

// A method missing from this table is rejected by decode_entry before any output is allocated.
constexpr std::array kDecoders{
    MethodEntry{zip_method::kStored, decode_stored},   MethodEntry{zip_method::kDeflate, decode_deflate},
    MethodEntry{zip_method::kDeflate64, decode_deflate64}, MethodEntry{zip_method::kBzip2, decode_bzip2},
    MethodEntry{zip_method::kLzma, decode_lzma},       MethodEntry{zip_method::kZstd, decode_zstd},
    MethodEntry{zip_method::kXz, decode_xz},
};

}  // namespace

void decode_entry(std::uint16_t method, CompressedInput& in, std::size_t size, std::string& out) {
  const auto it = std::find_if(kDecoders.begin(), kDecoders.end(),
                               [&](const MethodEntry& e) { return e.method == method; });
  if (it == kDecoders.end()) throw ZipError(fmt::format("compression method {} is not supported", method));
  // The string is sized before decoding. A zero size returns at once without reading input, so an
  // empty entry of any listed method needs no data.
  out.assign(size, '\0');
  if (size == 0) return;
  CompressedFeed feed(in);
  OutputWindow window{reinterpret_cast<unsigned char*>(out.data()), size};
  it->decode(feed, window);
}

}  // namespace rh::extensions
