// The PluginManifest record's strict JSON form: required and optional keys, strict kinds, the
// array form, duplicates, and the fifteen keys written back in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "extensions/plugin_manifest.hpp"

namespace rh::extensions {
namespace {

// The seven required keys, with `extra` spliced in before the closing brace.
std::string manifest(const std::string& extra = "", const std::string& version = "3") {
  // The version is spliced in as raw text, so it can be a float or an out-of-range number. Extra
  // keys come after "authors", so a repeated key follows its first occurrence.
  return R"({"id":"a_3","name":"A","plugin_url":"http://x/a.rh3","version":)" + version +
         R"(,"api_version":1,"tv_types":["Movie"],"authors":["Me"])" + extra + "}";
}

// Reading and writing back turns success and failure into one string: the written JSON, or "ERR "
// followed by the read error's reason.
std::string read_back(const std::string& text) {
  try {
    return json::to_string(json::parse<PluginManifest>(text));
  } catch (const json::ReadError& e) {
    return std::string("ERR ") + e.reason();
  }
}

TEST(PluginManifestJson, RequiredKeysOnlyWriteBackWithEveryKey) {
  // With only the required keys, all fifteen are still written in a fixed order, and every absent
  // optional key is written as null.
  EXPECT_EQ(read_back(manifest()),
            R"({"id":"a_3","name":"A","internal_name":null,"plugin_url":"http://x/a.rh3","version":3,)"
            R"("api_version":1,"tv_types":["Movie"],"icon_url":null,"authors":["Me"],"description":null,)"
            R"("repository_url":null,"language":null,"file_size":null,"file_hash":null,"status":null})");
}

TEST(PluginManifestJson, ReadingRules) {
  struct Case {
    std::string text;
    std::string expect;  // a fragment of the written-back text, or "ERR " and the reason
  };
  // The version must fit an i32. "3.0" is refused as a float and 4294967296, which is 2^32, is out
  // of range, while -1 is accepted. file_size is an i64, so 9007199254740993 (2^53+1) is written
  // back exactly. Unknown keys are skipped. A repeated key is reported as a duplicate even when
  // its value would also be invalid. The array form needs exactly fifteen values in key order:
  // fourteen give a length error and sixteen give trailing characters.
  const std::vector<Case> cases{
      {manifest("", "3.0"), "ERR invalid type: floating point `3.0`, expected i32"},
      {manifest("", "4294967296"), "ERR invalid value: integer `4294967296`, expected i32"},
      {manifest("", "-1"), R"("version":-1,)"},
      {manifest(R"(,"tv_types":["A",1])"), "ERR duplicate field `tv_types`"},
      {R"({"id":"a","name":"A","plugin_url":"u","version":1,"api_version":1,"tv_types":["A",1],"authors":[]})",
       "ERR invalid type: integer `1`, expected a string"},
      {R"({"id":"a","name":"A","plugin_url":"u","version":1,"api_version":1,"tv_types":[],"authors":[]})",
       R"("tv_types":[],)"},
      {manifest(R"(,"unknown":{"deep":[1,2]})"), R"("id":"a_3")"},
      {manifest(R"(,"name":"B")"), "ERR duplicate field `name`"},
      {manifest(R"(,"file_size":null)"), R"("file_size":null,)"},
      {manifest(R"(,"file_size":1.5)"), "ERR invalid type: floating point `1.5`, expected i64"},
      {manifest(R"(,"file_size":9007199254740993,"status":"installed")"), R"("file_size":9007199254740993,)"},
      {manifest(R"(,"internal_name":"")"), R"("internal_name":"",)"},
      {R"({"id":"a","name":"A","version":1,"api_version":1,"tv_types":[],"authors":[]})",
       "ERR missing field `plugin_url`"},
      {manifest(R"(,"description":null)"), R"("description":null,)"},
      {R"({"id":"a","name":null,"plugin_url":"u","version":1,"api_version":1,"tv_types":[],"authors":[]})",
       "ERR invalid type: null, expected a string"},
      {R"(["a","A",null,"u",1,1,[],null,[],null,null,null,null,null,"installed"])", R"("status":"installed"})"},
      {R"(["a","A",null,"u",1,1,[],null,[],null,null,null,null,null])",
       "ERR invalid length 14, expected struct PluginManifest with 15 elements"},
      {R"(["a","A",null,"u",1,1,[],null,[],null,null,null,null,null,null,1])",
       "ERR trailing characters"},  // more values than fields fail too
      {R"("text")", "ERR invalid type: string \"text\", expected struct PluginManifest"},
  };
  for (const auto& c : cases) {
    const std::string got = read_back(c.text);
    // rfind from position 0 tests for the "ERR " prefix. Errors must match in full, while
    // successes need only contain the fragment.
    if (c.expect.rfind("ERR ", 0) == 0) {
      EXPECT_EQ(got, c.expect) << c.text;
    } else {
      EXPECT_NE(got.find(c.expect), std::string::npos) << c.text << "\n  gives " << got;
    }
  }
}

TEST(PluginManifestJson, ListsAndCommandArgumentsFollowTheSameRules) {
  // A list of manifests is read element by element under the same rules and written back as an
  // array of the single-manifest forms.
  const auto list = json::parse<std::vector<PluginManifest>>("[" + manifest() + "," + manifest() + "]");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(json::to_string(list), "[" + read_back(manifest()) + "," + read_back(manifest()) + "]");
  // parse_loose only builds the value. read_arg then reads it as a PluginManifest under the strict
  // rules, so the 14-value array form is refused as well.
  const json::Value arg = json::parse_loose(R"(["a","A",null,"u",1,1,[],null,[],null,null,null,null,null])");
  try {
    (void)json::read_arg<PluginManifest>(arg);
    ADD_FAILURE() << "a 14-value array was read";
  } catch (const json::ReadError& e) {
    EXPECT_EQ(e.reason(), "invalid length 14, expected struct PluginManifest with 15 elements");
  }
}

}  // namespace
}  // namespace rh::extensions
