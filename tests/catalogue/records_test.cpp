// Catalogue records as the engine sends them and the front-end receives them: the enumerations
// with their fall-backs, listing items and shelves, title details with their nested records,
// and stream links. Each table reads JSON text and expects either the compact text written
// back or the reader's exact message with its position.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_enums.hpp"
#include "catalogue/extractor_link.hpp"
#include "catalogue/listing_records.hpp"
#include "catalogue/shelf_page.hpp"
#include "catalogue/title_records.hpp"
#include "core/json/json.hpp"

namespace rh::catalogue {
namespace {

// One case: the input text and either the compact text written back after reading, or "ERR "
// and the reader's full message.
struct Case {
  // The JSON text given to the reader, with its whitespace and member order exactly as written.
  std::string input;
  // The compact text produced by writing the parsed value back, or "ERR " followed by the
  // ReadError message with its line and column.
  std::string expected;
};

// Reading and then writing in one step lets a single string check both directions. A ReadError is
// turned into text, so failing inputs are compared as expected strings instead of ending the test.
template <class T>
std::string read_then_write(const std::string& input) {
  try {
    return json::to_string(json::parse<T>(input));
  } catch (const json::ReadError& e) {
    return std::string("ERR ") + e.what();
  }
}

// Each case's input goes into the trace, so a failed comparison shows which text produced it.
template <class T>
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_then_write<T>(c.input), c.expected);
  }
}

// Members of a JSON object as key and value text. Overrides replace a member's value in place,
// or append it when new; an override with no value removes the member.
using Members = std::vector<std::pair<std::string, std::string>>;
using Overrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

// members is taken by value, so the overrides edit a copy and the shared tables stay unchanged.
// The overrides apply in order to the list as edited so far. For example, kItemIn with tv_type
// removed keeps name, url and api_name in their places.
std::string object_text(Members members, const Overrides& overrides) {
  for (const auto& [key, value] : overrides) {
    // The search stops at the first member with the key, so only that member is replaced or
    // removed.
    auto it = members.begin();
    while (it != members.end() && it->first != key) ++it;
    if (!value) {
      if (it != members.end()) members.erase(it);
    } else if (it != members.end()) {
      it->second = *value;
    } else {
      members.emplace_back(key, *value);
    }
  }
  // Members are joined with commas and no spaces, which keeps column numbers easy to count. For
  // example, item_in() is {"name":"A","url":"/a","api_name":"P","tv_type":"Movie"}, 56 characters
  // long.
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // While out holds only the opening brace its size is 1, so no comma goes before the first
    // member.
    if (out.size() > 1) out += ',';
    out += '"' + key + "\":" + value;
  }
  return out + '}';
}

// ---------------------------------------------------------------------------------------------
// Enumerations

TEST(CatalogueEnums, NamesAndFallbacks) {
  // A TvType is read by its exact, case-sensitive name, after escapes are decoded. It may come as
  // a string or as an object with one member whose value is null. Any other name, including "",
  // falls back to Other. A null, a number, a boolean or an array fails with "expected value" at
  // column 1. An object with no member or with a second member fails at the column where the
  // reader stopped.
  run_cases<TvType>({
      {R"("Movie")", R"("Movie")"},
      {R"("movie")", R"("Other")"},
      {R"("MOVIE")", R"("Other")"},
      {R"(" Movie")", R"("Other")"},
      {R"("Movies")", R"("Other")"},
      {R"("")", R"("Other")"},
      {R"("Other")", R"("Other")"},
      {R"("\u004dovie")", R"("Movie")"},
      {R"({"Anime": null})", R"("Anime")"},
      {R"( { "Anime" : null } )", R"("Anime")"},
      {R"({"Zebra":null})", R"("Other")"},
      {R"({"Anime":1})", "ERR invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"Anime":{}})", "ERR invalid type: map, expected unit at line 1 column 9"},
      {R"({})", "ERR expected value at line 1 column 2"},
      {R"({"Anime":null,"Movie":null})", "ERR expected value at line 1 column 13"},
      {"null", "ERR expected value at line 1 column 1"},
      {"3", "ERR expected value at line 1 column 1"},
      {"true", "ERR expected value at line 1 column 1"},
      {R"(["Movie"])", "ERR expected value at line 1 column 1"},
  });
  // Quality names are case-sensitive too: "Quality4k" and "1080p" both fall back to Unknown.
  // Unlike the optional DubStatus below, a plain Quality refuses null.
  run_cases<Quality>({
      {R"("Quality4K")", R"("Quality4K")"},
      {R"("Quality4k")", R"("Unknown")"},
      {R"("1080p")", R"("Unknown")"},
      {R"("Unknown")", R"("Unknown")"},
      {R"("Auto")", R"("Auto")"},
      {"null", "ERR expected value at line 1 column 1"},
  });
  // Where DubStatus may be absent, null is absent and distinct from None.
  run_cases<std::optional<DubStatus>>({
      {R"("Sub")", R"("None")"},
      {R"("sub")", R"("None")"},
      {R"("None")", R"("None")"},
      {R"("Dubbed")", R"("Dubbed")"},
      {"null", "null"},
      {R"({"Both":null})", R"("Both")"},
      {"1", "ERR expected value at line 1 column 1"},
  });
}

// Writes each listed variant, checks that the text is its enum_name in quotes, and checks that
// parsing that text gives the same variant back.
TEST(CatalogueEnums, EveryVariantRoundTrips) {
  // A generic lambda lets one body serve all three enumerations, and E recovers the enum type that
  // parse needs.
  auto round_trip = [](auto variant) {
    using E = decltype(variant);
    const std::string text = json::to_string(variant);
    EXPECT_EQ(text, '"' + std::string(json::enum_name(variant)) + '"');
    EXPECT_EQ(json::parse<E>(text), variant) << text;
  };
  for (auto v : {TvType::Movie, TvType::TvSeries, TvType::Anime, TvType::AnimeMovie, TvType::AsianDrama,
                 TvType::Cartoon, TvType::Documentary, TvType::LiveStream, TvType::Torrent, TvType::NSFW,
                 TvType::Other}) {
    round_trip(v);
  }
  for (auto v : {DubStatus::Subbed, DubStatus::Dubbed, DubStatus::Both, DubStatus::None}) round_trip(v);
  for (auto v : {Quality::Quality360p, Quality::Quality480p, Quality::Quality720p, Quality::Quality1080p,
                 Quality::Quality4K, Quality::Auto, Quality::Unknown}) {
    round_trip(v);
  }
  // Two names are pinned as literal text because the round trip above uses enum_name on both
  // sides. A changed name would pass there and fail only here.
  EXPECT_EQ(json::to_string(TvType::NSFW), R"("NSFW")");
  EXPECT_EQ(json::to_string(Quality::Quality1080p), R"("Quality1080p")");
}

// ---------------------------------------------------------------------------------------------
// Listing records

const Members kItemIn = {{"name", R"("A")"}, {"url", R"("/a")"}, {"api_name", R"("P")"}, {"tv_type", R"("Movie")"}};

// A listing item with just its four required members. The overrides add, replace or remove members
// on top of that.
std::string item_in(const Overrides& o = {}) { return object_text(kItemIn, o); }

// Every listing item is written with the four required members, then the eight optional ones as
// null, in field order. Overrides replace values in place, so the expected key order never
// changes.
std::string item_out(const Overrides& o = {}) {
  return object_text({{"name", R"("A")"},
                      {"url", R"("/a")"},
                      {"api_name", R"("P")"},
                      {"tv_type", R"("Movie")"},
                      {"poster_url", "null"},
                      {"year", "null"},
                      {"score", "null"},
                      {"dub_status", "null"},
                      {"latest_episode", "null"},
                      {"quality", "null"},
                      {"season", "null"},
                      {"episode", "null"}},
                     o);
}

// Error columns count into the text item_in builds. For example, without tv_type the text is
// {"name":"A","url":"/a","api_name":"P"}, 38 characters, and the missing-field error points at
// column 38, the closing brace. "2e3" is read as the float 2000.0, and i32 refuses it because it
// wants an integer token. A duplicate key fails even when both values are equal. The array form
// must hold exactly twelve values: four fail on length, thirteen fail as trailing characters.
TEST(ListingRecords, SearchResponse) {
  run_cases<SearchResponse>({
      // The eight optional fields absent: all twelve keys written, those eight null.
      {item_in(), item_out()},
      {item_in({{"poster_url", "null"}, {"year", "null"}, {"score", "null"}, {"quality", "null"}}), item_out()},
      // Every field given, in another member order.
      {object_text({{"episode", "3"},
                    {"season", "-1"},
                    {"quality", R"("HD")"},
                    {"latest_episode", "12"},
                    {"dub_status", R"("Both")"},
                    {"score", "7.25"},
                    {"year", "2019"},
                    {"poster_url", R"("p\n\u00e9")"},
                    {"tv_type", R"("Anime")"},
                    {"api_name", R"("P")"},
                    {"url", R"("/a")"},
                    {"name", R"("A")"}},
                   {}),
       item_out({{"tv_type", R"("Anime")"},
                 {"poster_url", R"("p\né")"},
                 {"year", "2019"},
                 {"score", "7.25"},
                 {"dub_status", R"("Both")"},
                 {"latest_episode", "12"},
                 {"quality", R"("HD")"},
                 {"season", "-1"},
                 {"episode", "3"}})},
      // tv_type is required and never null; an empty name is the fallback.
      {item_in({{"tv_type", std::nullopt}}), "ERR missing field `tv_type` at line 1 column 38"},
      {item_in({{"tv_type", "null"}}), "ERR expected value at line 1 column 49"},
      {item_in({{"tv_type", R"("")"}}), item_out({{"tv_type", R"("Other")"}})},
      {item_in({{"name", std::nullopt}}), "ERR missing field `name` at line 1 column 45"},
      {item_in({{"url", "null"}}), "ERR invalid type: null, expected a string at line 1 column 22"},
      // year and season: integer tokens in the signed 32-bit range only.
      {item_in({{"year", R"("2019")"}}), "ERR invalid type: string \"2019\", expected i32 at line 1 column 69"},
      {item_in({{"year", "2019.0"}}), "ERR invalid type: floating point `2019.0`, expected i32 at line 1 column 69"},
      {item_in({{"year", "2e3"}}), "ERR invalid type: floating point `2000.0`, expected i32 at line 1 column 66"},
      {item_in({{"season", "2147483647"}}), item_out({{"season", "2147483647"}})},
      {item_in({{"season", "2147483648"}}),
       "ERR invalid value: integer `2147483648`, expected i32 at line 1 column 75"},
      {item_in({{"season", "-2147483649"}}),
       "ERR invalid value: integer `-2147483649`, expected i32 at line 1 column 76"},
      // A float takes any number; an integral one keeps its fraction when written.
      {item_in({{"score", "8"}}), item_out({{"score", "8.0"}})},
      {item_in({{"score", "-1e-7"}}), item_out({{"score", "-1e-7"}})},
      {item_in({{"score", R"("8")"}}), "ERR invalid type: string \"8\", expected f64 at line 1 column 67"},
      // quality is free text, never the Quality enumeration.
      {item_in({{"quality", R"("HD")"}}), item_out({{"quality", R"("HD")"}})},
      {item_in({{"quality", R"("Quality1080p")"}}), item_out({{"quality", R"("Quality1080p")"}})},
      // dub_status: null and missing are absent; an unknown name is None.
      {item_in({{"dub_status", "null"}}), item_out()},
      {item_in({{"dub_status", R"("Sub")"}}), item_out({{"dub_status", R"("None")"}})},
      {item_in({{"dub_status", "true"}}), "ERR expected value at line 1 column 70"},
      // Unknown keys are skipped whatever their value.
      {item_in({{"extra", R"({"a":[1,{"b":[null,{}]}],"c":"d"})"}, {"list", "[[],[{}]]"}}), item_out()},
      {item_in({{"Name", "5"}}), item_out()},
      // A key twice fails even with equal values.
      {R"({"name":"A","url":"/a","api_name":"P","tv_type":"Movie","year":1,"year":1})",
       "ERR duplicate field `year` at line 1 column 71"},
      // The array form: all twelve values in field order.
      {R"(["A","/a","P","Movie",null,null,null,null,null,null,null,null])", item_out()},
      {R"(["A","/a","P","Movie",null,2019,8,"Dubbed",1,"HD",2,3])",
       item_out({{"year", "2019"},
                 {"score", "8.0"},
                 {"dub_status", R"("Dubbed")"},
                 {"latest_episode", "1"},
                 {"quality", R"("HD")"},
                 {"season", "2"},
                 {"episode", "3"}})},
      {R"(["A","/a","P","Movie"])",
       "ERR invalid length 4, expected struct SearchResponse with 12 elements at line 1 column 22"},
      {R"(["A","/a","P","Movie",null,null,null,null,null,null,null,null,null])",
       "ERR trailing characters at line 1 column 63"},
      // Not a record at all.
      {"5", "ERR invalid type: integer `5`, expected struct SearchResponse at line 1 column 1"},
  });
}

// One bad item fails the whole list with that item's message, and the column counts from the start
// of the list. Here [good, item without tv_type] is 1+56+1+38 characters up to the second item's
// closing brace, so the error is at column 96. A single object, empty text and text after the
// closing bracket each fail as a list.
TEST(ListingRecords, SearchResponseList) {
  const std::string good = item_in();
  const std::string good_out = item_out();
  run_cases<std::vector<SearchResponse>>({
      {"[]", "[]"},
      {" [ " + good + " , " + good + " ]\n", "[" + good_out + "," + good_out + "]"},
      // One bad item fails the whole list.
      {"[" + good + "," + item_in({{"tv_type", std::nullopt}}) + "]",
       "ERR missing field `tv_type` at line 1 column 96"},
      {"[" + good + "," + item_in({{"tv_type", "null"}}) + "]", "ERR expected value at line 1 column 107"},
      {good, "ERR invalid type: map, expected a sequence at line 1 column 0"},
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"[" + good + "] x", "ERR trailing characters at line 1 column 60"},
  });
}

// A shelf needs all three of name, list and is_horizontal, and they are written in that order
// whatever order they came in. The array form takes them by position. A bad item inside the list
// fails the whole shelf, with the column counted in the full text.
TEST(ListingRecords, HomePageList) {
  const std::string item = item_in();
  run_cases<HomePageList>({
      {R"({"name":"Trending","list":[],"is_horizontal":true})",
       R"({"name":"Trending","list":[],"is_horizontal":true})"},
      {R"({"is_horizontal":false,"list":[)" + item + R"(],"name":"S"})",
       R"({"name":"S","list":[)" + item_out() + R"(],"is_horizontal":false})"},
      {R"({"name":"S","list":[]})", "ERR missing field `is_horizontal` at line 1 column 22"},
      {R"({"name":"S","list":null,"is_horizontal":true})",
       "ERR invalid type: null, expected a sequence at line 1 column 23"},
      {R"({"name":"S","list":[],"is_horizontal":"true"})",
       "ERR invalid type: string \"true\", expected a boolean at line 1 column 44"},
      {R"({"name":"S","list":[],"is_horizontal":1})",
       "ERR invalid type: integer `1`, expected a boolean at line 1 column 39"},
      {R"(["S",[],true])", R"({"name":"S","list":[],"is_horizontal":true})"},
      {R"(["S",[]])", "ERR invalid length 2, expected struct HomePageList with 3 elements at line 1 column 8"},
      // A bad item inside the shelf fails the shelf.
      {R"({"name":"S","list":[)" + item_in({{"year", "1.5"}}) + R"(],"is_horizontal":true})",
       "ERR invalid type: floating point `1.5`, expected i32 at line 1 column 86"},
  });
}

// A ShelfPage writes its HomePageList as a nested object under "list", followed by the paging
// fields.
TEST(ListingRecords, ShelfPageIsWrittenWithTheShelfNested) {
  ShelfPage page{HomePageList{"New", {}, true}, 2, false};
  EXPECT_EQ(json::to_string(page),
            R"({"list":{"name":"New","list":[],"is_horizontal":true},"current_page":2,"has_next":false})");
}

// ---------------------------------------------------------------------------------------------
// Title detail records

const Members kTitleIn = {{"name", R"("T")"},     {"url", R"("/t")"},          {"api_name", R"("P")"},
                          {"tv_type", R"("Anime")"}, {"tags", "[]"},           {"cast", "[]"},
                          {"episodes", "[]"},      {"recommendations", "[]"}, {"trailers", "[]"},
                          {"sync_ids", "{}"}};

// A minimal title: the four naming members, plus the five lists and the sync_ids map, which the
// cases below show are required and never given a default.
std::string title_in(const Overrides& o = {}) { return object_text(kTitleIn, o); }

// The full written form of a title: 24 keys in field order, with the fourteen optional ones null
// unless overridden.
std::string title_out(const Overrides& o = {}) {
  return object_text({{"name", R"("T")"},
                      {"url", R"("/t")"},
                      {"api_name", R"("P")"},
                      {"tv_type", R"("Anime")"},
                      {"poster_url", "null"},
                      {"background_poster_url", "null"},
                      {"plot", "null"},
                      {"year", "null"},
                      {"duration_minutes", "null"},
                      {"tags", "[]"},
                      {"cast", "[]"},
                      {"episodes", "[]"},
                      {"recommendations", "[]"},
                      {"trailers", "[]"},
                      {"sync_ids", "{}"},
                      {"score", "null"},
                      {"content_rating", "null"},
                      {"coming_soon", "null"},
                      {"season_names", "null"},
                      {"next_airing", "null"},
                      {"show_status", "null"},
                      {"synonyms", "null"},
                      {"eng_name", "null"},
                      {"jap_name", "null"}},
                     o);
}

// The five trailing optional episode fields as they are written when absent, shared by the cases
// that expect a minimal episode.
const std::string kEpisodeNulls =
    R"("poster_url":null,"rating":null,"description":null,"release_date":null,"dub_status":null)";

TEST(TitleRecords, LoadResponse) {
  run_cases<LoadResponse>({
      // Required fields only: all 24 keys written, the fourteen optional ones null.
      {title_in(), title_out()},
      {title_in() + "\n\n \r\n\t", title_out()},
      // The required lists and the map are never defaulted.
      {title_in({{"trailers", std::nullopt}}), "ERR missing field `trailers` at line 1 column 125"},
      {title_in({{"tags", "null"}}), "ERR invalid type: null, expected a sequence at line 1 column 67"},
      {title_in({{"sync_ids", "null"}}), "ERR invalid type: null, expected a map at line 1 column 140"},
      {title_in({{"sync_ids", R"({"mal":1})"}}), "ERR invalid type: integer `1`, expected a string at line 1 column 144"},
      {title_in({{"sync_ids", R"({"mal":"1","anilist":"2","mal":"3"})"}}),
       title_out({{"sync_ids", R"({"anilist":"2","mal":"3"})"}})},
      // Three states of coming_soon; absent lists differ from empty ones.
      {title_in({{"coming_soon", "false"}}), title_out({{"coming_soon", "false"}})},
      {title_in({{"coming_soon", "null"}}), title_out()},
      {title_in({{"coming_soon", "0"}}), "ERR invalid type: integer `0`, expected a boolean at line 1 column 154"},
      {title_in({{"synonyms", "[]"}, {"season_names", "[]"}}), title_out({{"season_names", "[]"}, {"synonyms", "[]"}})},
      {title_in({{"synonyms", R"(["x",1])"}}), "ERR invalid type: integer `1`, expected a string at line 1 column 156"},
      // Numbers: score is a float, year a 32-bit integer.
      {title_in({{"score", "7"}}), title_out({{"score", "7.0"}})},
      {title_in({{"year", "2019.0"}}), "ERR invalid type: floating point `2019.0`, expected i32 at line 1 column 152"},
      {title_in({{"duration_minutes", "-24"}}), title_out({{"duration_minutes", "-24"}})},
      // Episodes: episode and data required; dub_status stays free text.
      {title_in({{"episodes", R"([{"episode":1,"data":"d1"}])"}}),
       title_out({{"episodes", R"([{"name":null,"season":null,"episode":1,"data":"d1",)" + kEpisodeNulls + "}]"}})},
      {title_in({{"episodes", R"([{"episode":1,"data":"d","dub_status":"Subbed","rating":9,"season":2,"release_date":"2019-01-02"}])"}}),
       title_out({{"episodes",
                   R"([{"name":null,"season":2,"episode":1,"data":"d","poster_url":null,"rating":9.0,"description":null,"release_date":"2019-01-02","dub_status":"Subbed"}])"}})},
      {title_in({{"episodes", R"([{"episode":1,"data":"d"},{"data":"movie"}])"}}),
       "ERR missing field `episode` at line 1 column 129"},
      {title_in({{"episodes", R"([{"episode":1}])"}}), "ERR missing field `data` at line 1 column 101"},
      {title_in({{"episodes", R"([{"episode":"1","data":"d"}])"}}),
       "ERR invalid type: string \"1\", expected i32 at line 1 column 102"},
      {title_in({{"episodes", R"([[null,null,5,"d",null,null,null,null,"Dub"]])"}}),
       title_out({{"episodes",
                   R"([{"name":null,"season":null,"episode":5,"data":"d","poster_url":null,"rating":null,"description":null,"release_date":null,"dub_status":"Dub"}])"}})},
      {title_in({{"episodes", R"([[null,null,5,"d"]])"}}),
       "ERR invalid length 4, expected struct Episode with 9 elements at line 1 column 105"},
      // Cast members need a name.
      {title_in({{"cast", R"([{"name":"N","role":"Lead"}])"}}),
       title_out({{"cast", R"([{"name":"N","role":"Lead","image":null}])"}})},
      {title_in({{"cast", R"([{"name":null}])"}}), "ERR invalid type: null, expected a string at line 1 column 86"},
      {title_in({{"cast", R"([["N"]])"}}), "ERR invalid length 1, expected struct Actor with 3 elements at line 1 column 79"},
      // Recommendations are listing items with their own rules.
      {title_in({{"recommendations", "[" + item_in() + "]"}}), title_out({{"recommendations", "[" + item_out() + "]"}})},
      {title_in({{"recommendations", "[" + item_in({{"tv_type", std::nullopt}}) + "]"}}),
       "ERR missing field `tv_type` at line 1 column 147"},
      // Seasons and the next airing.
      {title_in({{"season_names", R"([{"season":1,"display_season":1},{"season":0,"name":"Specials"}])"}}),
       title_out({{"season_names",
                   R"([{"season":1,"name":null,"display_season":1},{"season":0,"name":"Specials","display_season":null}])"}})},
      {title_in({{"season_names", R"([{"name":"S"}])"}}), "ERR missing field `season` at line 1 column 167"},
      {title_in({{"season_names", "[[1]]"}}),
       "ERR invalid length 1, expected struct SeasonData with 3 elements at line 1 column 158"},
      {title_in({{"next_airing", R"({"episode":4,"unix_time":1893456000123})"}}),
       title_out({{"next_airing", R"({"episode":4,"unix_time":1893456000123,"season":null})"}})},
      {title_in({{"next_airing", R"({"episode":4,"unix_time":-9223372036854775808,"season":2})"}}),
       title_out({{"next_airing", R"({"episode":4,"unix_time":-9223372036854775808,"season":2})"}})},
      {title_in({{"next_airing", R"({"episode":4})"}}), "ERR missing field `unix_time` at line 1 column 166"},
      {title_in({{"next_airing", "null"}}), title_out()},
      {title_in({{"next_airing", "[4]"}}),
       "ERR invalid length 1, expected struct NextAiring with 3 elements at line 1 column 156"},
      // Only blanks may follow the record.
      {title_in() + " {}", "ERR trailing characters at line 1 column 141"},
      {title_in() + "\n\nx", "ERR trailing characters at line 3 column 1"},
      {"[]", "ERR invalid length 0, expected struct LoadResponse with 24 elements at line 1 column 2"},
  });
}

// In the array form a title is 24 values in field order, and next_airing is itself an array of
// episode, unix_time and season.
TEST(TitleRecords, LoadResponseInArrayForm) {
  const std::string in =
      R"(["T","/t","P","Movie",null,null,"plot",2001,90,["a"],[],[],[],["tr"],{"k":"v"},)"
      R"(5.5,"PG",true,null,[3,1700000000,null],"Ongoing",["S"],"E","J"])";
  // Only the overridden keys differ from the minimal title. The two nulls among the values stay
  // null, as poster_url and background_poster_url.
  EXPECT_EQ(read_then_write<LoadResponse>(in),
            title_out({{"tv_type", R"("Movie")"},
                       {"plot", R"("plot")"},
                       {"year", "2001"},
                       {"duration_minutes", "90"},
                       {"tags", R"(["a"])"},
                       {"trailers", R"(["tr"])"},
                       {"sync_ids", R"({"k":"v"})"},
                       {"score", "5.5"},
                       {"content_rating", R"("PG")"},
                       {"coming_soon", "true"},
                       {"next_airing", R"({"episode":3,"unix_time":1700000000,"season":null})"},
                       {"show_status", R"("Ongoing")"},
                       {"synonyms", R"(["S"])"},
                       {"eng_name", R"("E")"},
                       {"jap_name", R"("J")"}}));
}

// ---------------------------------------------------------------------------------------------
// Stream links

const Members kLinkIn = {{"source", R"("S")"},   {"name", R"("N")"},    {"url", R"("http://h/v.m3u8")"},
                         {"referer", R"("")"},    {"quality", R"("Quality720p")"},
                         {"is_m3u8", "true"},     {"is_dash", "false"}, {"headers", "{}"}};

// A minimal link with all eight members, each of which the cases below show is required.
std::string link_in(const Overrides& o = {}) { return object_text(kLinkIn, o); }
// A link is written with exactly the eight members it was read with, in the same order, so the
// same table serves as the expected output.
std::string link_out(const Overrides& o = {}) { return object_text(kLinkIn, o); }

// An unknown quality name such as "HD" falls back to Unknown. In headers the later value of a
// repeated key wins, and keys are written in sorted order. Extra keys are dropped, while each of
// the eight members must be present and non-null. Empty or blank-only text fails as EOF at a
// column equal to its length, for example 3 for three spaces.
TEST(ExtractorLinks, Reply) {
  run_cases<std::vector<ExtractorLink>>({
      {"[]", "[]"},
      {" \n[" + link_in() + "]\r\n", "[" + link_out() + "]"},
      {"[" + link_in({{"quality", R"("HD")"}}) + "]", "[" + link_out({{"quality", R"("Unknown")"}}) + "]"},
      {"[" + link_in({{"headers", R"({"User-Agent":"x","Referer":"a","User-Agent":"y"})"}}) + "]",
       "[" + link_out({{"headers", R"({"Referer":"a","User-Agent":"y"})"}}) + "]"},
      // An extra key is accepted and dropped.
      {"[" + link_in({{"subtitles", R"([{"lang":"en"}])"}}) + "]", "[" + link_out() + "]"},
      // Every key is required and never null.
      {"[" + link_in({{"headers", std::nullopt}}) + "]", "ERR missing field `headers` at line 1 column 118"},
      {"[" + link_in({{"referer", std::nullopt}}) + "]", "ERR missing field `referer` at line 1 column 118"},
      {"[" + link_in({{"headers", "null"}}) + "]", "ERR invalid type: null, expected a map at line 1 column 132"},
      {"[" + link_in({{"headers", R"({"X":1})"}}) + "]",
       "ERR invalid type: integer `1`, expected a string at line 1 column 134"},
      {"[" + link_in({{"url", "5"}}) + "]", "ERR invalid type: integer `5`, expected a string at line 1 column 33"},
      {"[" + link_in({{"is_m3u8", R"("true")"}}) + "]",
       "ERR invalid type: string \"true\", expected a boolean at line 1 column 103"},
      {"[" + link_in({{"quality", "null"}}) + "]", "ERR expected value at line 1 column 74"},
      {"[" + link_in() + "," + link_in({{"is_dash", std::nullopt}}) + "]",
       "ERR missing field `is_dash` at line 1 column 246"},
      {R"([{"source":"S","source":"S"}])", "ERR duplicate field `source` at line 1 column 23"},
      // The array form of a link.
      {R"([["S","N","u","r","Quality4K",false,true,{"A":"b"}]])",
       R"([{"source":"S","name":"N","url":"u","referer":"r","quality":"Quality4K","is_m3u8":false,"is_dash":true,"headers":{"A":"b"}}])"},
      {R"([["S","N","u","r","Auto",false,true]])",
       "ERR invalid length 7, expected struct ExtractorLink with 8 elements at line 1 column 36"},
      // The reply must be one array and nothing else.
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"   ", "ERR EOF while parsing a value at line 1 column 3"},
      {link_in(), "ERR invalid type: map, expected a sequence at line 1 column 0"},
      {"[] []", "ERR trailing characters at line 1 column 4"},
      {"x[]", "ERR expected value at line 1 column 1"},
  });
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(CatalogueWrite, FieldOrderNullsAndFloats) {
  // Only these fields are set. Every optional field left unset is written as null in its
  // field-order place.
  SearchResponse item;
  // The quote and the newline come out escaped as \" and \n in the written text.
  item.name = "Say \"hi\"\n";
  item.url = "/x";
  item.api_name = "P";
  item.tv_type = TvType::AsianDrama;
  // A whole-number score is written as 8.0, so it reads back as a float and not an integer.
  item.score = 8;
  // An explicit None is written as "None", unlike an absent dub_status, which is written as null.
  item.dub_status = DubStatus::None;
  EXPECT_EQ(json::to_string(item),
            R"({"name":"Say \"hi\"\n","url":"/x","api_name":"P","tv_type":"AsianDrama","poster_url":null,)"
            R"("year":null,"score":8.0,"dub_status":"None","latest_episode":null,"quality":null,"season":null,)"
            R"("episode":null})");

  // A score or rating that is not finite is written as null.
  LoadResponse title;
  title.name = "T";
  title.url = "/t";
  title.api_name = "P";
  title.tv_type = TvType::Anime;
  // A NaN score is written as null, so the title matches title_out's default null for score.
  title.score = std::numeric_limits<double>::quiet_NaN();
  // An infinite rating is written as null too, which is why the episode matches kEpisodeNulls.
  title.episodes.push_back(Episode{.episode = 1, .data = "d", .rating = std::numeric_limits<double>::infinity()});
  // false is written as false, distinct from the null of an absent coming_soon.
  title.coming_soon = false;
  EXPECT_EQ(json::to_string(title),
            title_out({{"episodes", R"([{"name":null,"season":null,"episode":1,"data":"d",)" + kEpisodeNulls + "}]"},
                       {"coming_soon", "false"}}));

  // What is written reads back to the same text.
  const std::string written = json::to_string(item);
  // Writing, reading and writing again gives the same text, so the written form is stable under a
  // round trip.
  EXPECT_EQ(json::to_string(json::parse<SearchResponse>(written)), written);
}

}  // namespace
}  // namespace rh::catalogue
