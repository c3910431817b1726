#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_matching.hpp"

namespace rh::names {
namespace {

// Shaped like the plugin manifest: the matchers read these four members.
struct Manifest {
  std::string id;
  std::string name;
  std::optional<std::string> internal_name;
  std::optional<std::string> icon_url;
};

struct FormCase {
  std::string_view input;
  std::string_view expected;
};

TEST(NameMatching, NormalisesProviderNames) {
  const std::vector<FormCase> cases = {
      {"My Provider (Multi) [BDIX]", "my"},
      {"AnimePlugin", "anime"},
      {"Foo (bar", "foo"},
      {"Foo) Bar", "foobar"},
      {"((a)b)c", "c"},
      {"(a]b[c)d", "bd"},
      {"Ünïcode-Name 2", "\u00fcn\u00efcodename2"},
      {"Provider", ""},
      {"(Beta)", ""},
      {"BDIX Plugin Provider", ""},
      {"pro-vider", "provider"},
      {"proprovidervider", "provider"},  // one scan: the joined word stays
      {"plugprovideRin", ""},            // "provider" goes first, then "plugin"
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"Straße ²½ Ⅻ", "straße²½ⅻ"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normalize_provider_name(c.input), c.expected);
  }
}

TEST(NameMatching, KeepsAlphanumericCharacters) {
  const std::vector<FormCase> cases = {
      {"Foo-Bar! 9", "foobar9"},
      {"(My) Provider", "myprovider"},
      // Filtering comes before lower-casing, so the combining dot of İ stays.
      {"\u0130stanbul", "i\u0307stanbul"},
      {"\u039f\u0394\u039f\u03a3!", "\u03bf\u03b4\u03bf\u03c2"},
      {"!?", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(keep_alphanumeric(c.input), c.expected);
  }
}

TEST(NameMatching, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(equals_ignoring_ascii_case("CineplexBD", "cineplexbd"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\u00c4b", "\u00e4b"));
  EXPECT_FALSE(equals_ignoring_ascii_case("ab", "ab "));
}

TEST(NameMatching, MatchesANameToAPlugin) {
  struct Case {
    Manifest candidate;
    std::string_view name;
    bool expected;
  };
  const std::vector<Case> cases = {
      // A name that normalises to nothing matches nothing, not even itself.
      {{"provider_1", "Provider", {}, {}}, "Provider", false},
      {{"beta_1", "(Beta)", {}, {}}, "(Beta)", false},
      // Same name ignoring ASCII case, or the same normal form.
      {{"x", "HDHub4u", {}, {}}, "hdhub4U", true},
      {{"x", "AnimeWorld", {}, {}}, "Anime World Provider", true},
      // The internal name's normal form.
      {{"x", "Display", std::string("CineplexBDProvider"), {}}, "Cineplex BD", true},
      // One normal form of the id begins with the other.
      {{"animeworld", "World Of Toons", {}, {}}, "Anime", true},
      {{"animeworld", "World Of Toons", {}, {}}, "AnimeWorld India", true},
      // One normal form of the name begins with the other.
      {{"zz", "CircleFTP", {}, {}}, "Circle", true},
      {{"zz", "Circle", {}, {}}, "CircleFTP", true},
      // Empty normal forms of id and name never begin anything.
      {{"(x)", "Provider", {}, {}}, "Anything", false},
      {{"circleftp", "CircleFTP", {}, {}}, "Dhaka", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " vs " + c.candidate.name);
    EXPECT_EQ(name_matches_plugin(c.candidate, c.name), c.expected);
  }
}

TEST(NameMatching, FindsTheIconOfTheBestMatch) {
  struct Case {
    std::string_view what;
    std::vector<Manifest> candidates;
    std::string_view name;
    std::optional<std::string_view> second;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"passes come before list order",
       {{"a1", "XDekhoX", {}, "icon-contained"}, {"b1", "dekho", {}, "icon-exact"}},
       "Dekho", {}, "icon-exact"},
      {"the exact pass reads the internal name and the second name",
       {{"a", "Other", {}, "icon-other"}, {"b", "Display", std::string("cineplexbd"), "icon-b"}},
       "Nothing", "CineplexBD", "icon-b"},
      {"a name with an empty normal form is still found exactly",
       {{"p", "Provider", {}, "icon-p"}}, "provider", {}, "icon-p"},
      {"the rule pass with the second name",
       {{"animeworld", "World Of Toons", {}, "icon-aw"}}, "zzz", "Anime", "icon-aw"},
      {"containment catches what brackets hid",
       {{"ht", "(Hindi) Toons", {}, "icon-ht"}}, "hinditoons", {}, "icon-ht"},
      {"containment with the second name",
       {{"q", "Big Movies!", {}, "icon-q"}}, "zzz", "The Big Movies HD", "icon-q"},
      {"candidates without an icon never match",
       {{"dekho", "Dekho", std::string("Dekho"), std::nullopt}}, "Dekho", {}, std::nullopt},
      {"an icon that is the empty text is still an icon",
       {{"dekho", "Dekho", {}, ""}}, "Dekho", {}, ""},
      {"no candidates", {}, "Dekho", "Dekho", std::nullopt},
      {"nothing matches", {{"x", "CircleFTP", {}, "icon"}}, "Dhaka", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_match(c.name, c.second, c.candidates), c.expected);
  }
}

}  // namespace
}  // namespace rh::names
