/*
 * Decodes an enhanced deflate stream, pulled from a CompressedFeed, directly into a buffer whose
 * size the caller already knows, and that buffer doubles as the match window. BitReader hands out
 * bits least significant first. build turns code lengths into a canonical Huffman table of
 * per-length counts plus symbols in code order, and decode walks that table one bit at a time.
 * Inflater::run reads each block header and sends it to the stored, fixed or dynamic decoder, and
 * each of these appends at produced_ until size_ is reached. Damaged data throws ZipError through
 * damaged, and input that ends too early throws through CompressedFeed::throw_ended.
 */
#include "extensions/deflate64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace rh::extensions {
namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLiteralLengthCodes = 288;
constexpr int kMaxDistanceCodes = 32;
constexpr int kCodeLengthCodes = 19;

[[noreturn]] void damaged(const char* what) {
  throw ZipError(std::string("enhanced deflate data is damaged: ") + what);
}

// Bits taken least significant first, as deflate packs them.
class BitReader {
 public:
  explicit BitReader(CompressedFeed& feed) : feed_(feed) {}

  // `need` bits, 0 to 16.
  std::uint32_t bits(int need) {
    // New bytes go above the buffered bits to keep stream order; with 3 bits buffered and need 5,
    // one byte is read, 5 bits are returned and 6 stay buffered.
    std::uint32_t value = buffer_;
    while (count_ < need) {
      value |= std::uint32_t{feed_.byte()} << count_;
      count_ += 8;
    }
    buffer_ = value >> need;
    count_ -= need;
    return value & ((std::uint32_t{1} << need) - 1);
  }

  // Drops the bits left in the current byte (before a stored block).
  void align() {
    // After bits() fewer than 8 bits are ever buffered, so only the rest of the current byte is
    // dropped.
    buffer_ = 0;
    count_ = 0;
  }

  CompressedFeed& feed() { return feed_; }

 private:
  CompressedFeed& feed_;
  std::uint32_t buffer_ = 0;  // bits read but not used yet
  int count_ = 0;             // how many
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kMaxLiteralLengthCodes> symbol{};
};

// Builds the code from its lengths. Returns 0 for a complete code, a positive number for an
// incomplete one, a negative one for an over-subscribed one.
int build(Huffman& h, const std::uint8_t* lengths, int n) {
  h.count.fill(0);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  if (h.count[0] == n) return 0;  // no codes: complete, but decoding anything fails
  // left counts unused codes: it doubles per added bit and drops by that length's count; lengths
  // {1,2,2} give 2-1=1, then 2-2=0, which is complete.
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return left;
  }
  std::array<std::uint16_t, kMaxBits + 1> offsets{};
  // offsets[len] is where length len's symbols start, so shorter codes come first and equal
  // lengths keep ascending symbol order.
  for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  return left;
}

int decode(BitReader& in, const Huffman& h) {
  int code = 0;   // bits read so far, most significant first
  int first = 0;  // first code of the current length
  int index = 0;  // index of that code's symbol in h.symbol
  for (int len = 1; len <= kMaxBits; ++len) {
    code |= static_cast<int>(in.bits(1));
    const int count = h.count[len];
    // code - first is the code's rank within its length; for lengths {1,2,2}, bit 0 gives
    // symbol[0], and bits 1 then 0 give code 2, first 2, index 1, so symbol[1].
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  // Fifteen bits matched nothing, which can only happen with an incomplete or empty code.
  damaged("invalid Huffman code");
}

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint16_t, 32> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// The whole entry is decoded into one buffer, so that buffer is the window: a match copies
// from earlier in it.
class Inflater {
 public:
  Inflater(CompressedFeed& feed, unsigned char* out, std::size_t size) : in_(feed), out_(out), size_(size) {}

  void run() {
    bool last = false;
    // Decoding stops once the buffer is full, even when the last block has not been seen.
    while (!last && !full()) {
      last = in_.bits(1) == 1;
      switch (in_.bits(2)) {
        case 0: stored(); break;
        case 1: fixed(); break;
        case 2: dynamic(); break;
        default: damaged("invalid block type");
      }
    }
    if (!full()) CompressedFeed::throw_ended();
  }

 private:
  bool full() const { return produced_ == size_; }

  void stored() {
    in_.align();
    CompressedFeed& feed = in_.feed();
    std::array<unsigned, 4> header{};
    for (auto& b : header) b = feed.byte();
    const unsigned len = header[0] | (header[1] << 8);
    const unsigned nlen = header[2] | (header[3] << 8);
    // The stored length must equal the 16-bit one's complement of nlen.
    if (len != (~nlen & 0xFFFFu)) damaged("stored block length does not match its complement");
    // Stored bytes beyond the output size are never read.
    std::size_t left = std::min<std::size_t>(len, size_ - produced_);
    while (left > 0) {
      const auto piece = feed.peek();
      // An empty view from the feed is treated as input that ended.
      if (piece.empty()) CompressedFeed::throw_ended();
      const std::size_t n = std::min(left, piece.size());
      std::memcpy(out_ + produced_, piece.data(), n);
      produced_ += n;
      left -= n;
      feed.consume(n);
    }
  }

  void fixed() {
    // The fixed tables are built once per Inflater and then reused by every later fixed block.
    if (!fixed_built_) {
      std::array<std::uint8_t, kMaxLiteralLengthCodes> lengths{};
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < kMaxLiteralLengthCodes; ++s) lengths[s] = 8;
      build(fixed_lengths_, lengths.data(), kMaxLiteralLengthCodes);
      // All 32 distance codes get length 5, so codes 30 and 31 decode as well.
      lengths.fill(5);
      build(fixed_distances_, lengths.data(), kMaxDistanceCodes);
      fixed_built_ = true;
    }
    codes(fixed_lengths_, fixed_distances_);
  }

  void dynamic() {
    const int nlen = static_cast<int>(in_.bits(5)) + 257;
    const int ndist = static_cast<int>(in_.bits(5)) + 1;
    const int ncode = static_cast<int>(in_.bits(4)) + 4;
    // ndist cannot exceed 32 in five bits, so only nlen is checked.
    if (nlen > 286) damaged("too many length codes");
    static constexpr std::array<std::uint8_t, kCodeLengthCodes> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, kMaxLiteralLengthCodes + kMaxDistanceCodes> lengths{};
    // Code-length lengths arrive in kOrder's sequence; any that are not sent stay zero.
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in_.bits(3));
    Huffman code_lengths;
    if (build(code_lengths, lengths.data(), kCodeLengthCodes) != 0) damaged("incomplete code-length code");

    // The same array now holds the literal/length lengths followed directly by the distance
    // lengths.
    lengths.fill(0);
    int index = 0;
    while (index < nlen + ndist) {
      int symbol = decode(in_, code_lengths);
      if (symbol < 16) {
        lengths[index++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      if (symbol == 16) {
        if (index == 0) damaged("repeat with no previous length");
        repeated = lengths[index - 1];
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18
        // writes 11 to 138 zeros, since repeated stays 0 for those.
        times = 3 + static_cast<int>(in_.bits(2));
      } else if (symbol == 17) {
        times = 3 + static_cast<int>(in_.bits(3));
      } else {
        times = 11 + static_cast<int>(in_.bits(7));
      }
      // A repeat may run from the literal/length lengths into the distance lengths, but never past
      // their total.
      if (index + times > nlen + ndist) damaged("too many code lengths");
      while (times-- > 0) lengths[index++] = repeated;
    }
    if (lengths[256] == 0) damaged("no end-of-block code");

    Huffman literal_lengths;
    int left = build(literal_lengths, lengths.data(), nlen);
    // An incomplete code is accepted only when it uses exactly one nonzero length.
    if (left < 0 || (left > 0 && nlen - literal_lengths.count[0] != 1)) damaged("invalid literal/length code");
    Huffman distances;
    left = build(distances, lengths.data() + nlen, ndist);
    if (left < 0 || (left > 0 && ndist - distances.count[0] != 1)) damaged("invalid distance code");
    codes(literal_lengths, distances);
  }

  void codes(const Huffman& literal_lengths, const Huffman& distances) {
    while (!full()) {
      const int symbol = decode(in_, literal_lengths);
      if (symbol < 256) {
        out_[produced_++] = static_cast<unsigned char>(symbol);
        continue;
      }
      if (symbol == 256) return;
      const int l = symbol - 257;
      // Rejects symbols 286 and 287, which the fixed code can produce.
      if (l >= static_cast<int>(kLengthBase.size())) damaged("invalid length code");
      // Symbol 265 gives l=8, base 11 and one extra bit, so 11 or 12; the last entry reads 16
      // extra bits, the most bits() allows.
      const std::size_t length = kLengthBase[l] + in_.bits(kLengthExtra[l]);
      const int d = decode(in_, distances);
      if (d >= kMaxDistanceCodes) damaged("invalid distance code");
      const std::size_t distance = kDistanceBase[d] + in_.bits(kDistanceExtra[d]);
      // The whole entry is the window, so a match may reach back only to the start of the output.
      if (distance > produced_) damaged("distance reaches before the start of the data");
      // A match running past the end of the output is cut short, and run then stops.
      const std::size_t n = std::min(length, size_ - produced_);
      // Byte by byte: a match may overlap the bytes it is producing.
      for (std::size_t i = 0; i < n; ++i, ++produced_) out_[produced_] = out_[produced_ - distance];
    }
  }

  BitReader in_;
  unsigned char* out_;
  std::size_t size_;
  std::size_t produced_ = 0;
  bool fixed_built_ = false;
  Huffman fixed_lengths_;
  Huffman fixed_distances_;
};

}  // namespace

void inflate64(CompressedFeed& feed, unsigned char* out, std::size_t size) {
  Inflater(feed, out, size).run();
}

}  // namespace rh::extensions
