// The written form of a fetched repository, read back as the repositories table keeps it, and
// the repository list's records.

#include <gtest/gtest.h>

#include <string>

#include "extensions/repository_records.hpp"

namespace rh::extensions {
namespace {

// A minimal manifest whose id is the name plus _1.
PluginManifest plugin(const std::string& name) {
  PluginManifest p;
  p.id = name + "_1";
  p.name = name;
  p.plugin_url = "https://x.org/" + name + ".rh3";
  p.version = 1;
  p.api_version = 1;
  p.status = "available";
  return p;
}

TEST(RepositoryRecords, AManifestIsWrittenCompactlyAndReadBack) {
  // Aggregate order: name, url, manifest_version, then plugins.
  RepositoryManifest manifest{"Repo", "https://x.org/repo.json", std::nullopt, {plugin("A")}};
  const std::string text = write_repository_manifest(manifest);
  // The text is compact, with keys in field order and a null written for the absent version.
  EXPECT_EQ(text.rfind(R"({"name":"Repo","url":"https://x.org/repo.json","manifest_version":null,"plugins":[{"id":"A_1",)", 0), 0u)
      << text;
  // Reading the text back must give an equal manifest.
  EXPECT_EQ(deserialize_repository_manifest(text), manifest);

  manifest.manifest_version = -2;
  // A negative version survives the round trip.
  EXPECT_EQ(deserialize_repository_manifest(write_repository_manifest(manifest)).manifest_version, -2);
  // Keys it does not know are skipped.
  EXPECT_EQ(deserialize_repository_manifest(R"({"x":1,"name":"N","url":"u","plugins":[]})").name, "N");
}

TEST(RepositoryRecords, StoredTextThatIsNoManifestFailsToRead) {
  // Missing plugins, a duplicated key, a fractional version, an array, a bare string and empty
  // text must each throw ReadError.
  for (const char* text : {
           R"({"name":"N","url":"u"})",
           R"({"name":"N","name":"M","url":"u","plugins":[]})",
           R"({"name":"N","url":"u","manifest_version":1.5,"plugins":[]})",
           R"(["N","u",null,[]])",
           R"("text")",
           "",
       }) {
    EXPECT_THROW(deserialize_repository_manifest(text), json::ReadError) << text;
  }
  try {
    deserialize_repository_manifest("[]");
  } catch (const json::ReadError& e) {
    // The error message names the type that failed to read.
    EXPECT_NE(std::string(e.what()).find("struct RepositoryManifest"), std::string::npos) << e.what();
  }
}

TEST(RepositoryRecords, RecordsAreWrittenInFieldOrderWithNulls) {
  // Fields in order: name, url, icon_url, manifest_version, plugin_count, added_at.
  RepositoryRecord record{"Repo", "https://x.org/repo.json", std::nullopt, std::nullopt, 0, 1700000000};
  // Absent optional fields are written as explicit nulls, in field order.
  EXPECT_EQ(json::dump(write_repository_records({record})),
            R"([{"name":"Repo","url":"https://x.org/repo.json","icon_url":null,"manifest_version":null,"plugin_count":0,"added_at":1700000000}])");
}

}  // namespace
}  // namespace rh::extensions
