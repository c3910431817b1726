// The records as the commands read them from their arguments and write them back.

#include "storage/repository_rows.hpp"
#include "storage/search_history.hpp"
#include "storage/watch_history.hpp"
#include "storage/watchlist.hpp"

#include <gtest/gtest.h>

namespace rh::storage {
namespace {

using catalogue::TvType;
using json::Value;

// Parses text and reads it as T, returning the ReadError message or "<read>" on success.
// SearchHistoryItem goes through read_search_history_item instead of read_arg.
template <class T>
std::string read_failure(const char* text) {
  try {
    if constexpr (std::is_same_v<T, SearchHistoryItem>) {
      read_search_history_item(Value::parse(text));
    } else {
      json::read_arg<T>(Value::parse(text));
    }
  } catch (const json::ReadError& e) {
    return e.what();
  }
  return "<read>";
}

// This object is deliberately left unclosed so cases can append more fields and the closing brace.
constexpr const char* kHistory =
    R"({"media_id":"m","provider_id":"p","title":"T","position_ms":1,"duration_ms":2,)"
    R"("last_watched_at":3,"is_completed":false)";

TEST(RecordsJson, WatchHistoryItemReadsStrictlyAndWritesEveryField) {
  const auto item = json::read_arg<WatchHistoryItem>(
      Value::parse(std::string(kHistory) + R"(,"id":null,"extra":[1]})"));
  EXPECT_EQ(item.id, std::nullopt);
  // Fields that are absent are written as null, in a fixed key order.
  EXPECT_EQ(json::to_string(item),
            R"({"id":null,"media_id":"m","provider_id":"p","title":"T","poster_url":null,)"
            R"("episode_num":null,"season_num":null,"episode_name":null,"position_ms":1,)"
            R"("duration_ms":2,"last_watched_at":3,"is_completed":false})");

  struct Case {
    std::string text;
    const char* error;
  };
  const std::string base = kHistory;
  const Case cases[] = {
      {R"("item")", R"(invalid type: string "item", expected struct WatchHistoryItem)"},
      {"5", "invalid type: integer `5`, expected struct WatchHistoryItem"},
      {"null", "invalid type: null, expected struct WatchHistoryItem"},
      {R"({"media_id":"m"})", "missing field `provider_id`"},
      {base.substr(0, base.size() - 5) + "1}", "invalid type: integer `1`, expected a boolean"},
      {base + R"(,"season_num":3000000000})",
       "invalid value: integer `3000000000`, expected i32"},
      {base + R"(,"episode_num":1.5})", "invalid type: floating point `1.5`, expected i32"},
      {base + R"(,"poster_url":7})", "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_failure<WatchHistoryItem>(c.text.c_str()), c.error) << c.text;
  }
}

TEST(RecordsJson, WatchlistScoreIsAFloat) {
  const auto item = json::read_arg<WatchlistItem>(Value::parse(
      R"({"media_id":"m","provider_id":"p","title":"T","tv_type":"Movie","status":"watching",)"
      R"("score":8,"added_at":1})"));
  // The integer 8 is read as a double, and it is written back as 8.0.
  EXPECT_EQ(item.score, std::optional<double>(8.0));
  EXPECT_EQ(json::to_string(item),
            R"({"id":null,"media_id":"m","provider_id":"p","title":"T","poster_url":null,)"
            R"("tv_type":"Movie","status":"watching","score":8.0,"added_at":1})");
  EXPECT_EQ(read_failure<WatchlistItem>(
                R"({"media_id":"m","provider_id":"p","title":"T","tv_type":"Movie",)"
                R"("status":"w","score":"8","added_at":1})"),
            R"(invalid type: string "8", expected f64)");
  // The array form of the record is also read, and its message states the 9 elements expected.
  EXPECT_EQ(read_failure<WatchlistItem>("[]"),
            "invalid length 0, expected struct WatchlistItem with 9 elements");
}

TEST(RecordsJson, SearchHistoryKinds) {
  auto read = [](const char* text) { return read_search_history_item(Value::parse(text)); };
  // A missing types key reads as an empty list, unlike an explicit null below.
  EXPECT_TRUE(read(R"({"search_text":"d","searched_at":1,"key":"k"})").types.empty());
  EXPECT_EQ(read(R"({"search_text":"d","searched_at":1,"key":"k","types":["Movie","Films"]})")
                .types,
            (std::vector<TvType>{TvType::Movie, TvType::Other}));
  EXPECT_EQ(read_failure<SearchHistoryItem>(
                R"({"search_text":"d","searched_at":1,"key":"k","types":null})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_failure<SearchHistoryItem>(
                R"({"search_text":"d","searched_at":1,"key":"k","types":[3]})"),
            "invalid type: integer `3`, expected string or map");
  EXPECT_EQ(read_failure<SearchHistoryItem>(R"("x")"),
            R"(invalid type: string "x", expected struct SearchHistoryItem)");
  // The aggregate order is id, search_text, searched_at, types, key, and the JSON keys come out in
  // that same order.
  const SearchHistoryItem item{4, "d", 1, {TvType::Anime}, "k"};
  EXPECT_EQ(json::to_string(item),
            R"({"id":4,"search_text":"d","searched_at":1,"types":["Anime"],"key":"k"})");
}

TEST(RecordsJson, RepositoryRecordWritesNullIcon) {
  // An absent icon is written as an explicit null, not left out.
  const RepositoryRecord record{"R", "https://r", std::nullopt, 1, 0, 1700000000};
  EXPECT_EQ(json::to_string(record),
            R"({"name":"R","url":"https://r","icon_url":null,"manifest_version":1,)"
            R"("plugin_count":0,"added_at":1700000000})");
}

}  // namespace
}  // namespace rh::storage
