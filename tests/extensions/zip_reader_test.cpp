// The package ZIP reader: every compression method, from 7-Zip's archives and our own writer;
// damaged, lying and hostile entries; archive-level damage; ZIP64 and leading data.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "extensions/zip_reader.hpp"
#include "support/zip_writer.hpp"
#include "zip_test_support.hpp"

namespace rh::extensions::test {
namespace {

using rh::test::ZipWriter;

constexpr std::size_t kCap = std::size_t{16} << 20;

const ZipEntry& entry_named(const ZipArchive& archive, const std::string& name) {
  for (const auto& e : archive.entries()) {
    if (e.name == name) return e;
  }
  throw std::runtime_error("no entry " + name);
}

struct MethodCase {
  const char* label;
  std::uint16_t method;
  const char* seven_zip;  // 7-Zip's method name, or nullptr for our own writer
};

class ZipMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ZipMethods, DecodesEveryEntryExactly) {
  const MethodCase& c = GetParam();
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files{
      {"plugin.json", R"({"name":"Sample","version":3})"},
      {"big.txt", compressible_text(300'000)},
      {"empty.txt", ""},
  };
  const auto path = dir / "a.zip";
  if (c.seven_zip) {
    if (!have_7z()) GTEST_SKIP() << "7z (p7zip-full) is not installed";
    make_7z_zip(path, c.seven_zip, files);
  } else {
    ZipWriter zip;
    for (const auto& [name, content] : files) zip.add(name, content, c.method);
    zip.write_to(path);
  }
  const ZipArchive archive = ZipArchive::open(path);
  ASSERT_EQ(archive.entries().size(), files.size());
  for (const auto& [name, content] : files) {
    const ZipEntry& e = entry_named(archive, name);
    if (content.size() > 1000) {  // 7-Zip stores what does not shrink
      EXPECT_EQ(e.method, c.method) << name;
    }
    EXPECT_EQ(archive.read(e, kCap), content) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(All, ZipMethods,
                         ::testing::Values(MethodCase{"Stored", 0, nullptr}, MethodCase{"Deflate", 8, nullptr},
                                           MethodCase{"Deflate7z", 8, "Deflate"},
                                           MethodCase{"Deflate64", 9, "Deflate64"},
                                           MethodCase{"Bzip2", 12, "BZip2"}, MethodCase{"Lzma7z", 14, "LZMA"},
                                           MethodCase{"LzmaOwn", 14, nullptr}, MethodCase{"Zstd", 93, nullptr},
                                           MethodCase{"Xz", 95, nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

// Entries that must fail to read, each with a fragment of the reason.
TEST(ZipReader, DamagedOrHostileEntriesFailWithTheirReason) {
  const std::string text = compressible_text(50'000);
  const std::string deflated = ZipWriter::compress(ZipWriter::kDeflate, text);
  const std::string zeros(std::size_t{20} << 20, '\0');  // 20 MiB of zeros deflate to ~20 KiB

  struct Case {
    const char* name;
    std::string compressed;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint16_t flags;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"bad-crc", deflated, 8, ZipWriter::crc32(text) ^ 1, text.size(), 0, "CRC-32"},
      {"bomb", ZipWriter::compress(ZipWriter::kDeflate, zeros), 8, ZipWriter::crc32(zeros), zeros.size(), 0,
       "more than the 16777216 allowed"},
      {"truncated", deflated.substr(0, deflated.size() / 2), 8, ZipWriter::crc32(text), text.size(), 0,
       "ends before"},
      {"short-stored", text.substr(0, 10), 0, ZipWriter::crc32(text), text.size(), 0, "ends before"},
      {"encrypted", deflated, 8, ZipWriter::crc32(text), text.size(), 1, "encrypted"},
      {"ppmd", deflated, 98, ZipWriter::crc32(text), text.size(), 0, "method 98 is not supported"},
      {"garbage-deflate", std::string(64, '\xff'), 8, 0, 1000, 0, "deflate data is damaged"},
      {"garbage-xz", std::string(64, 'x'), 95, 0, 1000, 0, "XZ data has no valid header"},
      {"garbage-zstd", std::string(64, 'x'), 93, 0, 1000, 0, "Zstandard data is damaged"},
      {"garbage-bzip2", std::string(64, 'x'), 12, 0, 1000, 0, "bzip2 data is damaged"},
      {"lzma-props", std::string("\x09\x14\x04\x00\x5d\x00\x00\x01\x00", 9), 14, 0, 10, 0, "4 property bytes"},
  };
  TempDir dir;
  ZipWriter zip;
  for (const auto& c : cases) zip.add_raw(c.name, c.compressed, c.method, c.crc, c.size, c.flags);
  zip.write_to(dir / "bad.zip");
  const ZipArchive archive = ZipArchive::open(dir / "bad.zip");
  ASSERT_EQ(archive.entries().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    try {
      (void)archive.read(archive.entries()[i], kCap);
      ADD_FAILURE() << cases[i].name << " was read";
    } catch (const ZipError& e) {
      EXPECT_NE(std::string(e.what()).find(cases[i].reason), std::string::npos) << cases[i].name << ": " << e.what();
    }
  }
}

// Entries whose data lie on one another's are never read: a 100-entry package of one 16 MiB
// stream would otherwise inflate 1.6 GB on every listing. The first entry is refused as well,
// since nothing tells which of the entries owns the bytes.
TEST(ZipReader, EntriesSharingTheirDataAreRefused) {
  TempDir dir;
  write_file(dir / "shared.zip", shared_stream_zip(100, std::string(std::size_t{1} << 20, '\0')));
  const ZipArchive archive = ZipArchive::open(dir / "shared.zip");
  ASSERT_EQ(archive.entries().size(), 100u);
  for (const ZipEntry& e : archive.entries()) {
    EXPECT_TRUE(e.overlaps) << e.name;
    try {
      (void)archive.read(e, kCap);
      ADD_FAILURE() << e.name << " was read";
    } catch (const ZipError& error) {
      EXPECT_NE(std::string(error.what()).find("shares its data with another entry"), std::string::npos);
    }
  }
  // The same stream under a single entry reads.
  write_file(dir / "single.zip", shared_stream_zip(1, std::string(std::size_t{1} << 20, '\0')));
  const ZipArchive single = ZipArchive::open(dir / "single.zip");
  EXPECT_EQ(single.read(single.entries().at(0), kCap), std::string(std::size_t{1} << 20, '\0'));
}

// Entries placed one after another never overlap, whatever their sizes; an entry whose
// recorded compressed size runs into the next one's header does.
TEST(ZipReader, OverlapIsJudgedFromOffsetsAndCompressedSizes) {
  TempDir dir;
  ZipWriter zip;
  zip.add("a", "first");
  zip.add("b", "");
  zip.add("c", compressible_text(10'000), ZipWriter::kDeflate);
  zip.write_to(dir / "fine.zip");
  const ZipArchive fine = ZipArchive::open(dir / "fine.zip");
  for (const ZipEntry& e : fine.entries()) EXPECT_FALSE(e.overlaps) << e.name;

  ZipWriter liar;
  liar.add_raw("long", "12345", ZipWriter::kStored, ZipWriter::crc32("12345"), 5);
  liar.add("next", "x");
  std::string bytes = liar.finish();
  bytes[18] = 40;  // the first local header claims 40 compressed bytes...
  const std::size_t central = bytes.find("PK\x01\x02");
  bytes[central + 20] = 40;  // ...and so does its central directory entry
  write_file(dir / "liar.zip", bytes);
  const ZipArchive archive = ZipArchive::open(dir / "liar.zip");
  EXPECT_TRUE(archive.entries().at(0).overlaps);
  EXPECT_TRUE(archive.entries().at(1).overlaps);
}

// All reads of one archive together decode no more than its budget; a refused read costs the
// budget nothing further.
TEST(ZipReader, DecodedBytesOfAnArchiveStayWithinItsBudget) {
  TempDir dir;
  ZipWriter zip;
  const std::string mib(std::size_t{1} << 20, 'z');
  for (int i = 0; i < 4; ++i) zip.add("e" + std::to_string(i), mib, ZipWriter::kDeflate);
  zip.write_to(dir / "four.zip");
  const ZipArchive archive = ZipArchive::open(dir / "four.zip", 3 * mib.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(archive.read(archive.entries().at(i), kCap), mib);
  try {
    (void)archive.read(archive.entries().at(3), kCap);
    ADD_FAILURE() << "read past the budget";
  } catch (const ZipError& e) {
    EXPECT_NE(std::string(e.what()).find("past the 3145728 bytes it may decode"), std::string::npos) << e.what();
  }
  // The default budget leaves room for a manifest at its largest.
  EXPECT_GE(ZipArchive::kDecodeBudget, 2 * kCap);
}

// A recorded size below the real one yields at most the recorded size: never more output
// than the reader allowed for, whatever the data would inflate to.
TEST(ZipReader, LyingSizeNeverInflatesPastTheRecordedSize) {
  const std::string zeros(std::size_t{64} << 20, '\0');
  TempDir dir;
  ZipWriter zip;
  zip.add_raw("liar", ZipWriter::compress(ZipWriter::kDeflate, zeros), 8, ZipWriter::crc32(zeros), 1000);
  zip.add_raw("liar-xz", ZipWriter::compress(ZipWriter::kXz, zeros), 95, ZipWriter::crc32(zeros.substr(0, 1000)),
              1000);
  zip.write_to(dir / "liar.zip");
  const ZipArchive archive = ZipArchive::open(dir / "liar.zip");
  EXPECT_THROW((void)archive.read(archive.entries()[0], kCap), ZipError);  // CRC of the whole, not the part
  EXPECT_EQ(archive.read(archive.entries()[1], kCap), zeros.substr(0, 1000));
}

// Every method, with bytes of its compressed data flipped: always a ZipError, never a crash
// (the sanitizer build runs this too).
TEST(ZipReader, CorruptedDataOfEveryMethodIsAnError) {
  if (!have_7z()) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  const std::string text = compressible_text(40'000, 3);
  TempDir dir;
  std::vector<std::string> archives;
  for (const char* m : {"Deflate", "Deflate64", "BZip2", "LZMA"}) {
    make_7z_zip(dir / (std::string(m) + ".zip"), m, {{"t.txt", text}});
    archives.push_back(std::string(m) + ".zip");
  }
  for (auto method : {ZipWriter::kStored, ZipWriter::kXz, ZipWriter::kZstd}) {
    ZipWriter zip;
    zip.add("t.txt", text, method);
    const std::string name = "own" + std::to_string(method) + ".zip";
    zip.write_to(dir / name);
    archives.push_back(name);
  }
  for (const auto& name : archives) {
    const std::string original = read_file(dir / name);
    const ZipArchive probe = ZipArchive::open(dir / name);
    const ZipEntry e = probe.entries().at(0);
    const auto* local = reinterpret_cast<const unsigned char*>(original.data() + e.local_header_offset);
    const std::size_t data_at = e.local_header_offset + 30 + (local[26] | local[27] << 8) + (local[28] | local[29] << 8);
    // Bytes inside the data (a stream's last bytes may only hold its end marks, which the
    // reader, stopping at the recorded size, need not reach).
    for (std::size_t at : {data_at + 12, data_at + e.compressed_size / 3, data_at + e.compressed_size / 2}) {
      std::string bytes = original;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
      write_file(dir / "damaged.zip", bytes);
      const ZipArchive archive = ZipArchive::open(dir / "damaged.zip");
      EXPECT_THROW((void)archive.read(archive.entries().at(0), kCap), ZipError) << name << " at " << at;
    }
  }
}

TEST(ZipReader, KeepsTheArchivesEntryOrder) {
  TempDir dir;
  ZipWriter zip;
  for (const char* name : {"z.txt", "a/manifest.json", "m.png", "a.txt"}) zip.add(name, name);
  zip.write_to(dir / "order.zip");
  const ZipArchive archive = ZipArchive::open(dir / "order.zip");
  std::vector<std::string> names;
  for (const auto& e : archive.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"z.txt", "a/manifest.json", "m.png", "a.txt"}));
}

TEST(ZipReader, ReadsZip64AndArchivesWithLeadingData) {
  TempDir dir;
  ZipWriter zip;
  zip.add("one.txt", "first", ZipWriter::kStored);
  zip.add("two.txt", compressible_text(5000), ZipWriter::kDeflate);
  zip.write_to(dir / "z64.zip", true);
  write_file(dir / "prefixed.zip", std::string(1000, '#') + zip.finish());
  for (const char* name : {"z64.zip", "prefixed.zip"}) {
    const ZipArchive archive = ZipArchive::open(dir / name);
    ASSERT_EQ(archive.entries().size(), 2u) << name;
    EXPECT_EQ(archive.read(archive.entries()[0], kCap), "first") << name;
    EXPECT_EQ(archive.read(archive.entries()[1], kCap), compressible_text(5000)) << name;
  }
}

TEST(ZipReader, DamagedLocalHeaderIsAnError) {
  TempDir dir;
  ZipWriter zip;
  zip.add("one.txt", "first");
  std::string bytes = zip.finish();
  bytes[0] = 'X';
  write_file(dir / "a.zip", bytes);
  const ZipArchive archive = ZipArchive::open(dir / "a.zip");
  EXPECT_THROW((void)archive.read(archive.entries()[0], kCap), ZipError);
}

// Things that are no archive fail at open, without blocking on a FIFO.
TEST(ZipReader, NonArchivesFailToOpen) {
  TempDir dir;
  ZipWriter zip;
  zip.add("one.txt", compressible_text(3000), ZipWriter::kDeflate);
  const std::string good = zip.finish();
  write_file(dir / "text.zip", "this is no archive at all, just some text");
  write_file(dir / "empty.zip", "");
  write_file(dir / "cut.zip", good.substr(0, good.size() - 10));
  write_file(dir / "no-directory.zip", good.substr(0, good.size() / 2) + good.substr(good.size() - 22));
  std::filesystem::create_directory(dir / "folder.zip");
  ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
  for (const char* name : {"text.zip", "empty.zip", "cut.zip", "no-directory.zip", "folder.zip", "fifo.zip",
                           "missing.zip"}) {
    EXPECT_THROW((void)ZipArchive::open(dir / name), ZipError) << name;
  }
  try {
    (void)ZipArchive::open(dir / "missing.zip");
  } catch (const ZipError& e) {
    EXPECT_STREQ(e.what(), "cannot open package: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace rh::extensions::test
