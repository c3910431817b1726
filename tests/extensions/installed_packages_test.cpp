// The listing of installed packages: which files count, the manifest search and its key rules,
// icons, the fallback record, the order, files that are no files, and the record cache.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "extensions/installed_packages.hpp"
#include "support/zip_writer.hpp"
#include "zip_test_support.hpp"

namespace rh::extensions::test {
namespace {

using rh::test::ZipWriter;

// Standard base64 with padding, used to build the expected data URLs: each three bytes become four
// characters, and for the one-byte text "j" (106) the tail gives 106>>2 = 26 'a', then (106<<4)&63
// = 32 'g', then "==", so "ag==" as the jpg case expects.
std::string base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over gives two characters and two pad signs; two bytes left over give three
  // characters and one pad sign.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    for (int s : {18, 12, 6}) out += kAlphabet[(v >> s) & 63];
    out += '=';
  }
  return out;
}

// Each test gets its own folder and a cache with zero settle time, so a listed file is kept at
// once and only real changes cause a new read.
class InstalledPackages : public ::testing::Test {
 protected:
  // One package holding the given entries (stored unless a method is given).
  std::filesystem::path package(const std::string& file_name,
                                const std::vector<std::pair<std::string, std::string>>& entries,
                                std::uint16_t method = ZipWriter::kStored) {
    ZipWriter zip;
    for (const auto& [name, content] : entries) zip.add(name, content, method);
    zip.write_to(dir / file_name);
    return dir / file_name;
  }

  // The listing of a folder holding just this one package.
  PluginManifest only(const std::string& file_name, const std::vector<std::pair<std::string, std::string>>& entries) {
    // A separate folder and a fresh cache keep these records apart from dir and the fixture's
    // cache; anything but one record throws, failing the test.
    TempDir single;
    ZipWriter zip;
    for (const auto& [name, content] : entries) zip.add(name, content);
    zip.write_to(single / file_name);
    const auto list = InstalledPackagesCache(std::chrono::nanoseconds(0)).list(single.path());
    if (list.size() != 1) throw std::runtime_error("expected one record");
    return list[0];
  }

  TempDir dir;
  InstalledPackagesCache cache{std::chrono::nanoseconds(0)};
};

TEST_F(InstalledPackages, PackageWithManifest) {
  const auto path = package("Anime World.rh3", {{"plugin.json", R"({"name":"Anime World","version":7})"}});
  const auto list = cache.list(dir.path());
  ASSERT_EQ(list.size(), 1u);
  const PluginManifest& r = list[0];
  // The id is the name in lower case with spaces turned into underscores, followed by an
  // underscore and the version: "Anime World" and 7 give "anime_world_7"; api_version defaults to
  // 1.
  EXPECT_EQ(r.id, "anime_world_7");
  EXPECT_EQ(r.name, "Anime World");
  EXPECT_EQ(r.internal_name, "Anime World");
  EXPECT_EQ(r.plugin_url, path.string());
  EXPECT_EQ(r.version, 7);
  EXPECT_EQ(r.api_version, 1);
  EXPECT_TRUE(r.tv_types.empty());
  EXPECT_TRUE(r.authors.empty());
  EXPECT_EQ(r.file_size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
  EXPECT_EQ(r.status, "installed");
  EXPECT_FALSE(r.icon_url || r.description || r.language || r.repository_url || r.file_hash);
}

// With no manifest, or no archive at all, the record takes the file stem as id and fixed defaults:
// both formats, a Community author and a stock description; the exact JSON text also fixes key
// order and the nulls.
TEST_F(InstalledPackages, FallbackRecords) {
  package("Anime World.rh3", {{"readme.txt", "no manifest here"}});
  write_file(dir / "my_ext.jar", "no archive");
  const auto list = cache.list(dir.path());
  ASSERT_EQ(list.size(), 2u);
  const PluginManifest& a = list[0];
  EXPECT_EQ(rh::json::to_string(a),
            R"({"id":"Anime World","name":"Anime World","internal_name":"Anime World","plugin_url":")" +
                (dir / "Anime World.rh3").string() +
                R"(","version":1,"api_version":1,"tv_types":["Movie","TvSeries"],"icon_url":null,)"
                R"("authors":["Community"],"description":"Custom installed Reelharbour extension.",)"
                R"("repository_url":null,"language":null,"file_size":)" +
                std::to_string(std::filesystem::file_size(dir / "Anime World.rh3")) +
                R"(,"file_hash":null,"status":"installed"})");
  EXPECT_EQ(list[1].id, "my_ext");
  // The fallback name turns underscores in the stem into spaces while id and internal_name keep
  // them; file_size 10 is the length of "no archive".
  EXPECT_EQ(list[1].name, "my ext");
  EXPECT_EQ(list[1].internal_name, "my_ext");
  EXPECT_EQ(list[1].file_size, 10);
}

// Only lower-case .rh3 and .jar names with a non-empty stem count, subfolders are not searched,
// and records come in byte order of file name, so "A" sorts before "a.b".
TEST_F(InstalledPackages, OnlyPackageExtensionsInFileNameOrder) {
  for (const char* name : {"c.jar", "x.RH3", "b.rh3", "notes.txt", ".rh3", "a.b.rh3", "A.jar", "x.Jar", "y.zip"}) {
    write_file(dir / name, "x");
  }
  std::filesystem::create_directories(dir / "sub");
  write_file(dir / "sub" / "inner.rh3", "x");
  std::vector<std::string> ids;
  for (const auto& r : cache.list(dir.path())) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "a.b", "b", "c"}));
}

TEST_F(InstalledPackages, MissingFolderIsEmptyAndAFileIsAnError) {
  // A missing folder lists as empty, both through the cache and the plain function, while a plain
  // file raises the OS text for ENOTDIR.
  EXPECT_TRUE(cache.list(dir / "nowhere").empty());
  EXPECT_TRUE(list_installed_packages(dir / "nowhere").empty());
  write_file(dir / "file", "x");
  try {
    (void)cache.list(dir / "file");
    ADD_FAILURE() << "a file was listed";
  } catch (const rh::Error& e) {
    EXPECT_STREQ(e.what(), "Not a directory (os error 20)");
  }
}

// A FIFO and a folder with a package name are not opened as files (the FIFO would block).
TEST_F(InstalledPackages, FifoAndFolderGetTheFallbackRecord) {
  // A FIFO is named like a package; the listing must not block on it, and both it and the folder
  // get the fallback record with the Community author.
  ASSERT_EQ(::mkfifo((dir / "pipe.rh3").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "x.rh3");
  const auto list = cache.list(dir.path());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "pipe");
  EXPECT_EQ(list[0].authors, std::vector<std::string>{"Community"});
  EXPECT_EQ(list[1].id, "x");
  EXPECT_EQ(list[1].authors, std::vector<std::string>{"Community"});
}

// The manifest is found by name anywhere in the archive, case-sensitively, and read with
// every compression method.
TEST_F(InstalledPackages, ManifestNamesAndMethods) {
  // Only an entry named exactly plugin.json or manifest.json counts, in any folder; "Plugin.json"
  // and "myplugin.json" leave the stem "p" as the name.
  EXPECT_EQ(only("p.rh3", {{"src/plugin.json", R"({"name":"Nested"})"}}).name, "Nested");
  EXPECT_EQ(only("p.rh3", {{"a/b/manifest.json", R"({"name":"Deep"})"}}).name, "Deep");
  EXPECT_EQ(only("p.rh3", {{"Plugin.json", R"({"name":"Capital"})"}}).name, "p");  // fallback
  EXPECT_EQ(only("p.rh3", {{"myplugin.json", R"({"name":"Suffix"})"}}).name, "p");

  std::string words = compressible_text(5000);
  // Newlines would be raw control characters inside the JSON string, so they become spaces.
  std::replace(words.begin(), words.end(), '\n', ' ');
  const std::string manifest = R"({"name":"Packed","version":2,"description":")" + words + "\"}";
  // The same manifest under each method the test writer supports must give "packed_2": the name
  // "Packed" in lower case with version 2.
  for (auto method : {ZipWriter::kStored, ZipWriter::kDeflate, ZipWriter::kLzma, ZipWriter::kXz, ZipWriter::kZstd}) {
    TempDir single;
    ZipWriter zip;
    zip.add("plugin.json", manifest, method);
    zip.write_to(single / "p.rh3");
    EXPECT_EQ(InstalledPackagesCache().list(single.path()).at(0).id, "packed_2") << "method " << method;
  }
  // The 7z program adds methods the test writer cannot produce, Deflate64 and BZip2; without it
  // the rest of the test is skipped.
  if (!have_7z()) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  for (const char* method : {"Deflate", "Deflate64", "BZip2", "LZMA"}) {
    TempDir single;
    make_7z_zip(single / "p.rh3", method, {{"plugin.json", manifest}});
    EXPECT_EQ(InstalledPackagesCache().list(single.path()).at(0).id, "packed_2") << method;
  }
}

// A manifest entry that cannot be used is passed over for the next one.
TEST_F(InstalledPackages, UnusableManifestsArePassedOver) {
  const std::string good = R"({"name":"Second"})";
  const std::string zeros(std::size_t{20} << 20, ' ');  // blanks: a valid JSON text but for its size
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t method;
    std::optional<std::uint32_t> crc;
  };
  // Each case spoils the first plugin.json in one way: a wrong CRC, a leading byte-order mark,
  // invalid UTF-8, text that is not JSON, a second value after the first, or a deflated entry of
  // over 20 MiB; a later manifest.json must then be used, else the fallback record.
  const std::vector<Case> cases{
      {"bad crc", R"({"name":"First"})", ZipWriter::kStored, 0x12345678},
      {"byte-order mark", "\xEF\xBB\xBF{\"name\":\"First\"}", ZipWriter::kStored, std::nullopt},
      {"not utf-8", "{\"name\":\"F\xFFirst\"}", ZipWriter::kStored, std::nullopt},
      {"not json", "{name: First}", ZipWriter::kStored, std::nullopt},
      {"two values", R"({"name":"First"} {})", ZipWriter::kStored, std::nullopt},
      {"zip bomb", "{\"name\":\"First\"}" + zeros, ZipWriter::kDeflate, std::nullopt},
  };
  for (const auto& c : cases) {
    for (bool with_second : {true, false}) {
      TempDir single;
      ZipWriter zip;
      // add_raw takes the already compressed bytes with a CRC and the uncompressed size; only the
      // bad-crc case gives a CRC other than the one of its bytes.
      const std::string compressed = ZipWriter::compress(c.method, c.bytes);
      zip.add_raw("plugin.json", compressed, c.method, c.crc.value_or(ZipWriter::crc32(c.bytes)), c.bytes.size());
      if (with_second) zip.add("manifest.json", good);
      zip.write_to(single / "pkg.rh3");
      const auto list = InstalledPackagesCache().list(single.path());
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].name, with_second ? "Second" : "pkg") << c.name;
      if (!with_second) {
        EXPECT_EQ(list[0].authors, std::vector<std::string>{"Community"}) << c.name;
      }
    }
  }
}

// The manifest's keys, one case per rule: the file is always "pkg.rh3".
TEST_F(InstalledPackages, ManifestKeyRules) {
  struct Case {
    const char* manifest;
    const char* id;
    const char* name;
    std::int32_t version;
    std::int32_t api_version;
  };
  // Versions must be JSON integers: 2.5, "3" and 1e2 fall back to 1; 4294967297, which is 2^32 +
  // 1, keeps 1, and 4294967295 reads as -1; 2^63 does not fit 64 bits and falls back to 1. A name
  // that is not a string is not replaced by internalName, but a missing one is; the id "pkg_1"
  // rather than "pkg" shows that even an array manifest is read as a manifest.
  const std::vector<Case> cases{
      {R"({"name":"A","version":2.5})", "a_1", "A", 1, 1},
      {R"({"name":"A","version":"3"})", "a_1", "A", 1, 1},
      {R"({"name":"A","version":-3,"apiVersion":5})", "a_-3", "A", -3, 5},
      {R"({"name":"A","version":4294967297})", "a_1", "A", 1, 1},  // low 32 bits
      {R"({"name":"A","version":4294967295})", "a_-1", "A", -1, 1},
      {R"({"name":"A","version":9223372036854775808})", "a_1", "A", 1, 1},  // past 64-bit
      {R"({"name":"A","version":1e2})", "a_1", "A", 1, 1},
      {R"({"name":42,"internalName":"Inner"})", "pkg_1", "pkg", 1, 1},
      {R"({"internalName":"Inner Name"})", "inner_name_1", "Inner Name", 1, 1},
      {R"({"internalName":7})", "pkg_1", "pkg", 1, 1},
      {R"(["name","A"])", "pkg_1", "pkg", 1, 1},
      {R"({"name":"My Plugin","version":3})", "my_plugin_3", "My Plugin", 3, 1},
      {R"({"name":"ÜNÏCODE ΟΔΟΣ"})", "ünïcode_οδος_1", "ÜNÏCODE ΟΔΟΣ", 1, 1},
      {R"({"name":"A","name":"B"})", "b_1", "B", 1, 1},  // a repeated key keeps its last value
  };
  for (const auto& c : cases) {
    const PluginManifest r = only("pkg.rh3", {{"plugin.json", c.manifest}});
    EXPECT_EQ(r.id, c.id) << c.manifest;
    EXPECT_EQ(r.name, c.name) << c.manifest;
    // internal_name must equal name in every case.
    EXPECT_EQ(r.internal_name, c.name) << c.manifest;
    EXPECT_EQ(r.version, c.version) << c.manifest;
    EXPECT_EQ(r.api_version, c.api_version) << c.manifest;
  }

  // Non-string entries of tvTypes are dropped, a non-string description is left out, and authors
  // from the manifest are not taken, so that list stays empty.
  const PluginManifest r = only("pkg.rh3", {{"plugin.json", R"({"tvTypes":["Anime",3,"Movie",null],)"
                                                            R"("description":5,"language":"en","authors":["X"]})"}});
  EXPECT_EQ(r.tv_types, (std::vector<std::string>{"Anime", "Movie"}));
  EXPECT_FALSE(r.description);
  EXPECT_EQ(r.language, "en");
  EXPECT_TRUE(r.authors.empty());
  // A tvTypes that is not an array gives no types.
  EXPECT_TRUE(only("pkg.rh3", {{"plugin.json", R"({"tvTypes":"Movie"})"}}).tv_types.empty());
}

TEST_F(InstalledPackages, Icons) {
  const std::string png = "\x89PNG\r\n\x1a\nicon-bytes";
  const std::string jpeg = "\xff\xd8\xff jpeg";
  const std::string png_url = "data:image/png;base64," + base64(png);
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::string> icon;
  };
  // Manifest keys come first, iconUrl before icon_url before icon; an iconUrl that is present but
  // null sends the search into the archive, while a number leaves no icon at all. In the archive,
  // the first entry named icon.png, icon.jpg or icon.jpeg, in any folder and any case, wins, as
  // res/Icon.JPEG coming before icon.png shows.
  const std::vector<Case> cases{
      {"manifest iconUrl", {{"plugin.json", R"({"iconUrl":"http://x/i.png"})"}, {"icon.png", png}}, "http://x/i.png"},
      {"icon_url", {{"plugin.json", R"({"icon_url":"u1","icon":"u2"})"}}, "u1"},
      {"icon", {{"plugin.json", R"({"icon":"u2"})"}}, "u2"},
      {"null decides", {{"plugin.json", R"({"iconUrl":null,"icon":"u2"})"}, {"assets/ICON.PNG", png}}, png_url},
      {"number decides", {{"plugin.json", R"({"iconUrl":1,"icon":"u2"})"}}, std::nullopt},
      {"archive png", {{"assets/ICON.PNG", png}, {"plugin.json", "{}"}}, png_url},
      {"archive jpeg", {{"plugin.json", "{}"}, {"res/Icon.JPEG", jpeg}, {"icon.png", png}},
       "data:image/jpeg;base64," + base64(jpeg)},
      {"jpg", {{"plugin.json", "{}"}, {"icon.jpg", "j"}}, "data:image/jpeg;base64,ag=="},
      {"not an icon name", {{"plugin.json", "{}"}, {"myicon.png", png}, {"icon.gif", png}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(only("pkg.rh3", c.entries).icon_url, c.icon) << c.label;
  }

  // An icon entry that cannot be read is passed over.
  TempDir single;
  ZipWriter zip;
  zip.add("plugin.json", "{}");
  // This stored entry of 7 bytes carries CRC 1, which does not match "damaged", so the search must
  // go on to b/icon.png.
  zip.add_raw("a/icon.png", "damaged", 0, 1, 7);
  zip.add("b/icon.png", png);
  zip.write_to(single / "pkg.rh3");
  EXPECT_EQ(InstalledPackagesCache().list(single.path()).at(0).icon_url, png_url);

  // A package without a manifest gets no icon search.
  EXPECT_FALSE(only("pkg.rh3", {{"icon.png", png}}).icon_url);
}

// A package of many manifest entries sharing one large stream (a usable manifest padded to
// nearly 16 MiB) gets the fallback record: none of its entries is read.
TEST_F(InstalledPackages, PackageOfEntriesSharingOneStreamGetsTheFallbackRecord) {
  // 16 MiB less 64 bytes of padding keeps the whole manifest just under 16 MiB.
  const std::string manifest = R"({"name":"Bomb","pad":")" + std::string((std::size_t{16} << 20) - 64, ' ') + "\"}";
  // A hundred entries over one stream would expand to about 100 × 16 MiB if each were read;
  // instead the record falls back to the stem "shared".
  write_file(dir / "shared.rh3", shared_stream_zip(100, manifest));
  EXPECT_EQ(read_installed_package(dir / "shared.rh3", std::nullopt).name, "shared");
  // One such entry alone is a package like any other.
  write_file(dir / "single.rh3", shared_stream_zip(1, manifest));
  EXPECT_EQ(read_installed_package(dir / "single.rh3", std::nullopt).name, "Bomb");
}

// A stem that is not valid UTF-8 gives the id and name "Extension", while plugin_url carries the
// path with its invalid bytes replaced.
TEST_F(InstalledPackages, StemThatIsNotUnicode) {
  write_file(dir / "bad\xff\xfe.rh3", "no archive");
  const auto list = cache.list(dir.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "Extension");
  EXPECT_EQ(list[0].name, "Extension");
  EXPECT_EQ(list[0].plugin_url, (dir.path() / "bad").string() + "\xEF\xBF\xBD\xEF\xBF\xBD.rh3");
}

TEST_F(InstalledPackages, CacheGivesIdenticalAnswersAndNoticesChanges) {
  package("a.rh3", {{"plugin.json", R"({"name":"A","version":7})"}});
  package("b.jar", {{"plugin.json", R"({"name":"B"})"}, {"icon.png", "png"}});
  write_file(dir / "c.rh3", "no archive");
  const auto first = cache.list(dir.path());
  // packages_read counts archive reads: three files give three reads, and a second listing reads
  // none and returns equal records.
  EXPECT_EQ(cache.packages_read(), 3u);
  EXPECT_EQ(cache.list(dir.path()), first);
  EXPECT_EQ(cache.packages_read(), 3u);  // nothing read again

  // Same size, new content: the version digit changes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  package("a.rh3", {{"plugin.json", R"({"name":"A","version":8})"}});
  // Version 7 to 8 keeps the size, but after the 20 ms wait the file time differs; only a.rh3 is
  // read again, and b's record is unchanged.
  auto third = cache.list(dir.path());
  EXPECT_EQ(cache.packages_read(), 4u);
  EXPECT_EQ(third[0].id, "a_8");
  EXPECT_EQ(third[1], first[1]);

  // Removed and added files.
  std::filesystem::remove(dir / "c.rh3");
  package("d.rh3", {{"manifest.json", R"({"name":"D"})"}});
  // c.rh3 is dropped and d.rh3 is read, five reads in all; records stay in file-name order, so d
  // is third.
  third = cache.list(dir.path());
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(third[2].id, "d_1");
  EXPECT_EQ(cache.packages_read(), 5u);
}

// A file changed within the settle time is read again, so a second change within the file
// system's time granularity cannot hide behind equal times.
TEST_F(InstalledPackages, RecentlyChangedFilesAreNotKept) {
  // With an hour of settle time the file just written is never kept, so each of the two listings
  // reads it.
  InstalledPackagesCache cautious(std::chrono::hours(1));
  package("a.rh3", {{"plugin.json", R"({"name":"A"})"}});
  (void)cautious.list(dir.path());
  (void)cautious.list(dir.path());
  EXPECT_EQ(cautious.packages_read(), 2u);
}

}  // namespace
}  // namespace rh::extensions::test
