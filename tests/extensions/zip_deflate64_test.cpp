// The enhanced deflate (Deflate64) decoder: hand-made streams for what sets it apart from
// deflate (length code 285 with 16 extra bits) and for damage, and a 7-Zip archive whose
// matches reach back past 32 KiB (distance codes 30 and 31) and run long.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "extensions/deflate64.hpp"
#include "extensions/zip_reader.hpp"
#include "zip_test_support.hpp"

namespace rh::extensions::test {
namespace {

class StringInput : public CompressedInput {
 public:
  explicit StringInput(std::string bytes) : bytes_(std::move(bytes)) {}
  // One byte at a time, so every read crosses a piece boundary.
  std::span<const unsigned char> next() override {
    if (at_ == bytes_.size()) return {};
    return {reinterpret_cast<const unsigned char*>(bytes_.data()) + at_++, 1};
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Bits in deflate's order: fields least significant bit first, Huffman codes most first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) bit((code >> i) & 1);
  }
  std::string take() { return out_; }

 private:
  void bit(std::uint32_t b) {
    if (count_ % 8 == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(out_.back() | (b << (count_ % 8)));
    ++count_;
  }
  std::string out_;
  int count_ = 0;
};

std::string inflate(const std::string& stream, std::size_t size) {
  StringInput input(stream);
  CompressedFeed feed(input);
  std::string out(size, '\0');
  inflate64(feed, reinterpret_cast<unsigned char*>(out.data()), size);
  return out;
}

TEST(Deflate64, LengthCode285CarriesSixteenExtraBits) {
  BitWriter w;
  w.bits(1, 1);               // last block
  w.bits(1, 2);               // fixed codes
  w.code(0x30 + 'a', 8);      // literal 'a'
  w.code(0xC0 + 5, 8);        // length code 285 ...
  w.bits(1000, 16);           // ... 3 + 1000 = 1003 (plain deflate would mean 258)
  w.code(0, 5);               // distance code 0: 1 back
  w.code(0, 7);               // end of block
  EXPECT_EQ(inflate(w.take(), 1004), std::string(1004, 'a'));
}

TEST(Deflate64, StoredBlockAndStopAtTheRecordedSize) {
  const std::string stored = std::string("\x01\x05\x00\xfa\xff", 5) + "hello";
  EXPECT_EQ(inflate(stored, 5), "hello");
  EXPECT_EQ(inflate(stored, 3), "hel");
}

TEST(Deflate64, DamagedStreamsFail) {
  struct Case {
    const char* name;
    std::string stream;
    std::size_t size;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"block type 3", "\x07", 10, "invalid block type"},
      {"stored length", std::string("\x01\x05\x00\x00\x00hello", 10), 5, "complement"},
      {"distance before start", "\x03\x02", 10, "before the start"},
      {"ends early", std::string("\x01\x05\x00\xfa\xffhel", 8), 5, "ends before"},
      {"last block too short", std::string("\x01\x05\x00\xfa\xffhello", 10), 6, "ends before"},
      {"empty", "", 4, "ends before"},
  };
  for (const auto& c : cases) {
    try {
      (void)inflate(c.stream, c.size);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const ZipError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Deflate64, FarAndLongMatchesFrom7Zip) {
  if (!have_7z()) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  std::mt19937 rng(11);
  std::string noise(50'000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  // The second copy of the noise lies 50,000 bytes back (distance code 31); the zeros make
  // matches far longer than 258.
  const std::string data = noise + noise + std::string(300'000, '\0') + noise + compressible_text(100'000);
  TempDir dir;
  make_7z_zip(dir / "d64.zip", "Deflate64", {{"data.bin", data}});
  const ZipArchive archive = ZipArchive::open(dir / "d64.zip");
  ASSERT_EQ(archive.entries().at(0).method, 9);
  EXPECT_LT(archive.entries().at(0).compressed_size, 200'000u);
  EXPECT_EQ(archive.read(archive.entries().at(0), std::size_t{16} << 20), data);
}

}  // namespace
}  // namespace rh::extensions::test
