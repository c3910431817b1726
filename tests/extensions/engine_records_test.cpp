// Every request of the engine's HTTP API sent to the real engine.jar with the sample packages,
// and every reply read with the back end's strict record reader: provider list, search, main
// page, title, stream links, each sample by name, then search and main page without a name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/extractor_link.hpp"
#include "catalogue/listing_records.hpp"
#include "catalogue/title_records.hpp"
#include "extensions/engine_fixture.hpp"
#include "support/http_test_server.hpp"
#include "support/zip_writer.hpp"

namespace rh::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Not;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class EngineRecordsTest : public EngineTest {
 protected:
  template <class T>
  T ask(const std::string& path, json::Value body) {
    return run(engine->post_for<T>(path, body, "Engine error: "));
  }
};

TEST_F(EngineRecordsTest, EveryRequestIsAnsweredWithRecordsTheStrictReaderAccepts) {
  install("sample-site");
  install("sample-java");
  make_engine();
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  EXPECT_TRUE(run(engine->check_health()));
  const auto providers = run(engine->list_providers());
  std::vector<std::string> names;
  for (const auto& p : providers) names.push_back(p.name);
  ASSERT_THAT(names, ::testing::IsSupersetOf({"Sample Java", "Sample Site"}));

  for (const std::string name : {"Sample Java", "Sample Site"}) {
    SCOPED_TRACE(name);
    const auto hits =
        ask<std::vector<catalogue::SearchResponse>>("/search", {{"provider", name}, {"query", "moon"}});
    ASSERT_THAT(hits, Not(IsEmpty()));
    EXPECT_THAT(hits, Each(Field(&catalogue::SearchResponse::api_name, name)));

    const auto shelves = ask<std::vector<catalogue::HomePageList>>("/main_page", {{"page", 1}, {"provider", name}});
    ASSERT_THAT(shelves, Not(IsEmpty()));
    EXPECT_THAT(shelves[0].list, Not(IsEmpty()));

    const auto title = ask<catalogue::LoadResponse>("/load", {{"provider", name}, {"url", hits[0].url}});
    EXPECT_EQ(title.name, hits[0].name);
    EXPECT_EQ(title.api_name, name);
    ASSERT_THAT(title.episodes, Not(IsEmpty()));

    const auto links =
        ask<std::vector<catalogue::ExtractorLink>>("/load_links", {{"data", title.episodes[0].data}, {"provider", name}});
    ASSERT_THAT(links, Not(IsEmpty()));
    EXPECT_FALSE(links[0].url.empty());
  }

  // Without a provider name: every provider answers (the Java sample's package is taken away
  // first, since it also carries a provider that fails and one that hangs).
  fs::remove(plugins / "sample-java.rh3");
  run(engine->reload_extensions());
  const auto everywhere = ask<std::vector<catalogue::SearchResponse>>("/search", {{"query", "moon"}});
  EXPECT_THAT(everywhere, Not(IsEmpty()));
  EXPECT_THAT(everywhere, Each(Field(&catalogue::SearchResponse::api_name, "Sample Site")));
  const auto all_shelves = ask<std::vector<catalogue::HomePageList>>("/main_page", {{"page", 1}});
  EXPECT_THAT(all_shelves, Not(IsEmpty()));
}

// Packages whose entries use compression methods the JDK cannot read, written by the back
// end's test ZIP writer, are listed under their manifest names, as the back end's own reader
// names them.
TEST_F(EngineRecordsTest, PackagesWithOtherCompressionMethodsAreListedByTheirManifestName) {
  const std::string manifest = file_text(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "sample-site" / "plugin.json");
  const std::string from = "\"name\": \"Sample Site\"";
  ASSERT_NE(manifest.find(from), std::string::npos);
  for (const auto& [label, method] : {std::pair{"LZMA", ZipWriter::kLzma}, std::pair{"XZ", ZipWriter::kXz},
                                      std::pair{"Zstandard", ZipWriter::kZstd}}) {
    std::string text = manifest;
    text.replace(text.find(from), from.size(), std::string("\"name\": \"Packed ") + label + "\"");
    ZipWriter zip;
    zip.add("plugin.json", text, method);
    zip.write_to(plugins / (std::string("packed-") + label + ".rh3"));
  }

  make_engine();
  ASSERT_TRUE(run(extensions::ensure_running(*engine)));
  std::vector<std::string> names;
  for (const auto& p : run(engine->list_providers())) names.push_back(p.name);
  EXPECT_THAT(names, ElementsAre("Packed LZMA", "Packed XZ", "Packed Zstandard"));
}

}  // namespace
}  // namespace rh::test
