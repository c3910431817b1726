// Reading from already-parsed documents (command arguments), free-form documents, and the
// descriptions of unexpected values.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/key_hash.hpp"
#include "core/json_colliding_keys.hpp"

namespace rh::json {
namespace {

enum class Quality { Q720, Q1080, Unknown };
// Going by the cases below, a Quality reads from its name as a string, such as "Q720", or from a
// map with one key whose value is null, such as {"Q1080":null}. An integer, an empty map or a
// non-null value under the key is refused.
RH_JSON_ENUM(Quality, Unknown, Q720, Q1080)

struct Request {
  std::string url;
  // A missing or null season leaves this empty, while a non-integer such as 2.5 is refused with
  // the i32 reason.
  std::optional<std::int32_t> season;
  std::map<std::string, std::string> headers;
  Quality quality = Quality::Unknown;
};
// The listed order is also the array form's order: ["u",null,{},"Q720"] fills url, season, headers
// and quality. Three elements or five are refused.
RH_JSON_RECORD(Request, url, season, headers, quality)

// The reason read_arg<T> gives for a value, or "ok" when it reads.
template <class T>
std::string reason(const char* json) {
  try {
    // The result is dropped, because only whether the read throws matters here.
    read_arg<T>(parse_loose(json));
    return "ok";
  } catch (const ReadError& e) {
    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
    // returning void, and this helper returns the reason text.
    EXPECT_EQ(e.line(), 0u) << "document reads carry no position";
    return e.what();
  }
}

TEST(JsonArgs, KindsAndTheirReasons) {
  // Each case holds a callable, so reasons for different T can share one vector and each read runs
  // inside the loop under its trace.
  struct Case {
    std::function<std::string()> read;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {[] { return reason<std::string>(R"("x")"); }, "ok"},
      {[] { return reason<std::string>("5"); }, "invalid type: integer `5`, expected a string"},
      {[] { return reason<std::string>("null"); }, "invalid type: null, expected a string"},
      {[] { return reason<bool>(R"("true")"); }, "invalid type: string \"true\", expected a boolean"},
      {[] { return reason<bool>("1"); }, "invalid type: integer `1`, expected a boolean"},
      {[] { return reason<double>("1440"); }, "ok"},
      {[] { return reason<double>("1440.5"); }, "ok"},
      {[] { return reason<double>(R"("1")"); }, "invalid type: string \"1\", expected f64"},
      {[] { return reason<std::int32_t>("3000000000"); }, "invalid value: integer `3000000000`, expected i32"},
      {[] { return reason<std::int32_t>("-3000000000"); }, "invalid value: integer `-3000000000`, expected i32"},
      {[] { return reason<std::int32_t>("3.0"); }, "invalid type: floating point `3.0`, expected i32"},
      {[] { return reason<std::int64_t>("-1"); }, "ok"},
      {[] { return reason<std::int64_t>("1.5"); }, "invalid type: floating point `1.5`, expected i64"},
      {[] { return reason<std::int64_t>("[]"); }, "invalid type: sequence, expected i64"},
      {[] { return reason<std::uint64_t>("-1"); }, "invalid value: integer `-1`, expected usize"},
      {[] { return reason<std::uint64_t>("{}"); }, "invalid type: map, expected usize"},
      {[] { return reason<std::optional<std::uint64_t>>("null"); }, "ok"},
      {[] { return reason<std::optional<std::uint64_t>>("true"); }, "invalid type: boolean `true`, expected usize"},
      {[] { return reason<std::vector<std::string>>(R"(["a",2])"); }, "invalid type: integer `2`, expected a string"},
      {[] { return reason<std::vector<std::string>>(R"("a")"); }, "invalid type: string \"a\", expected a sequence"},
      {[] { return reason<std::map<std::string, std::string>>(R"({"a":"1","b":false})"); },
       "invalid type: boolean `false`, expected a string"},
      {[] { return reason<std::map<std::string, std::string>>("[]"); }, "invalid type: sequence, expected a map"},
      // Records follow the record rules, without a position.
      {[] { return reason<Request>(R"({"url":"u","headers":{},"quality":"Q720"})"); }, "ok"},
      {[] { return reason<Request>(R"({"headers":{},"quality":"Q720"})"); }, "missing field `url`"},
      {[] { return reason<Request>("null"); }, "invalid type: null, expected struct Request"},
      {[] { return reason<Request>(R"("u")"); }, "invalid type: string \"u\", expected struct Request"},
      {[] { return reason<Request>(R"({"url":"u","season":2.5,"headers":{},"quality":"Q720"})"); },
       "invalid type: floating point `2.5`, expected i32"},
      {[] { return reason<Request>(R"({"url":"u","headers":{"a":1},"quality":"Q720"})"); },
       "invalid type: integer `1`, expected a string"},
      {[] { return reason<Request>(R"(["u",null,{}])"); }, "invalid length 3, expected struct Request with 4 elements"},
      {[] { return reason<Request>(R"(["u",null,{},"Q720",1])"); }, "invalid length 5, expected fewer elements in array"},
      {[] { return reason<Request>(R"({"url":"u","headers":{},"quality":5})"); },
       "invalid type: integer `5`, expected string or map"},
      {[] { return reason<Request>(R"({"url":"u","headers":{},"quality":{}})"); },
       "invalid value: map, expected map with a single key"},
      {[] { return reason<Request>(R"({"url":"u","headers":{},"quality":{"Q720":true}})"); },
       "invalid type: boolean `true`, expected unit"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].expected);
    // The case index is printed because expected texts such as "ok" repeat, so the trace alone
    // cannot tell cases apart.
    EXPECT_EQ(cases[i].read(), cases[i].expected) << "case " << i;
  }
}

TEST(JsonArgs, ValuesAreRead) {
  // The keys come in a different order from the record's members, the unknown "x" is skipped, null
  // season stays empty, and quality uses the one-key map form.
  const auto r = read_arg<Request>(parse_loose(R"({"quality":{"Q1080":null},"url":"u","season":null,"headers":{"A":"1"},"x":[]})"));
  EXPECT_EQ(r.url, "u");
  EXPECT_FALSE(r.season.has_value());
  EXPECT_EQ(r.headers, (std::map<std::string, std::string>{{"A", "1"}}));
  EXPECT_EQ(r.quality, Quality::Q1080);
  EXPECT_EQ(read_arg<std::uint64_t>(Value(5)), 5u);
  // An integer Value reads as a double, matching the "1440" case above, so -3 becomes -3.0.
  EXPECT_EQ(read_arg<double>(Value(-3)), -3.0);
  EXPECT_EQ(read_arg<std::optional<std::string>>(Value(nullptr)), std::nullopt);
}

TEST(JsonValue, UnexpectedDescriptions) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(5), "integer `5`"},
      {Value(-1), "integer `-1`"},
      {Value(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`"},
      {Value(1.5), "floating point `1.5`"},
      {Value(7.0), "floating point `7.0`"},
      {Value("x"), "string \"x\""},
      {Value("a\"b\\c\nd\x01"), "string \"a\\\"b\\\\c\\nd\\u{1}\""},
      {Value(true), "boolean `true`"},
      {Value(nullptr), "null"},
      {Value::array(), "sequence"},
      {Value::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(unexpected(value), text);
}

TEST(JsonValue, LooseDocuments) {
  // The last of two equal keys wins and keeps the first one's place; number kinds are kept.
  const Value v = parse_loose(R"({"b":1,"a":[1,-2,2.0,"s",null,true],"b":{"c":"d"}})");
  // Output is compact, with no blanks. "b" keeps its first place but holds the later object, and
  // 2.0 stays a float.
  EXPECT_EQ(dump(v), R"({"b":{"c":"d"},"a":[1,-2,2.0,"s",null,true]})");
  EXPECT_TRUE(v["a"][0].is_number_unsigned());
  EXPECT_TRUE(v["a"][1].is_number_integer());
  EXPECT_TRUE(v["a"][2].is_number_float());

  // Columns count from 1, so "{} x" fails at the x in column 4. Empty input reports column 0, and
  // a leading byte-order mark is refused at column 1.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1\n,\n\"b\"}", "expected `:` at line 3 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    try {
      parse_loose(text);
      // ADD_FAILURE is used instead of FAIL because FAIL would return from the test and skip the
      // remaining inputs.
      ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// Only JSON's four blanks may follow a value, in both readers; a NUL byte, a form feed or a
// non-breaking space is text after the document.
TEST(JsonValue, NothingButBlanksAfterTheValue) {
  const std::vector<std::string> values = {"1", "-2.5e3", "\"s\"", "[1]", "{\"a\":1}", "null", "true"};
  // The NUL cases are built with explicit lengths, since a string literal would end at the NUL
  // byte.
  const std::vector<std::string> refused = {std::string(1, '\0'), std::string("\0x", 2), "\f", "\v",
                                            "\xC2\xA0", "x", ",", "]"};
  for (const auto& value : values) {
    for (const auto& after : {std::string(" \t\r\n"), std::string()}) {
      SCOPED_TRACE(value);
      // The loose read with trailing blanks must dump the same as the strict parse<Value> of the
      // bare value.
      EXPECT_EQ(dump(parse_loose(value + after)), dump(parse<Value>(value)));
      EXPECT_TRUE(try_parse_loose(value + after).has_value());
    }
    for (const auto& after : refused) {
      // A space always comes before the refused text, so the failure comes from the text itself
      // and not from its touching the value.
      const std::string text = value + " " + after;
      // PrintToString makes NUL and other unprintable bytes visible in the trace.
      SCOPED_TRACE(::testing::PrintToString(text));
      EXPECT_THROW(parse_loose(text), ReadError);
      EXPECT_THROW(parse<Value>(text), ReadError);
      // try_parse_loose reports the same refusals as an empty optional instead of throwing.
      EXPECT_EQ(try_parse_loose(text), std::nullopt);
    }
  }
  // The typed readers refuse a trailing NUL too. The lengths 2 and 4 keep that byte inside the
  // string.
  EXPECT_THROW(parse<std::int64_t>(std::string("1\0", 2)), ReadError);
  EXPECT_THROW(parse<std::string>(std::string("\"a\"\0", 4)), ReadError);
}

TEST(JsonValue, LargeObjectsKeepFirstPlaceAndLastValue) {
  // 100,000 keys (the size that took seconds when each key searched all before it), then
  // every key given again in reverse order, and a repeat of one key of a small object after
  // the large one has grown its index.
  constexpr int kKeys = 100'000;
  std::string text = "{";
  // The first pass sets kN to N. Each entry ends in a comma, so the later entries and "small"
  // follow on directly.
  for (int i = 0; i < kKeys; ++i) text += fmt::format("\"k{}\":{},", i, i);
  // The second pass counts down from 99999 to 0 and gives every key the value -N.
  for (int i = kKeys; i-- > 0;) text += fmt::format("\"k{}\":{},", i, -i);
  // The final "}}" closes both "small" and the outer object.
  text += R"("small":{"x":1,"y":2,"x":3}})";
  const Value v = parse_loose(text);
  // The count is one per distinct key plus "small", so repeated keys added no entries.
  ASSERT_EQ(v.size(), static_cast<std::size_t>(kKeys) + 1);
  int position = 0;
  for (const auto& [key, value] : v.items()) {
    // Positions below kKeys are the k keys in first-pass order. Their values come from the second
    // pass (k0 holds -0, which is 0), and "small" is skipped.
    if (position < kKeys) {
      ASSERT_EQ(key, fmt::format("k{}", position));
      ASSERT_EQ(value.get<std::int64_t>(), -position);
    }
    ++position;
  }
  // Inside the small object, x keeps its first place but takes the value 3.
  EXPECT_EQ(dump(v["small"]), R"({"x":3,"y":2})");
  // Lookups by key still work on an object built this way.
  EXPECT_EQ(v.at("k12345").get<std::int64_t>(), -12345);
  EXPECT_EQ(v.find("missing"), v.end());
}

// Keys made to share one value of the standard library's string hash spread out under the
// index's keyed hash, and an object of them (each given twice) still reads right.
TEST(JsonValue, KeysBuiltToCollideSpreadOut) {
  const auto keys = test::keys_sharing_one_std_hash(2000);
  std::set<std::size_t> unkeyed;
  std::set<std::uint64_t> keyed;
  for (const auto& key : keys) {
    unkeyed.insert(std::hash<std::string_view>{}(key));
    keyed.insert(key_hash(key));
  }
  // ASSERT stops the test here, because without a shared standard hash the rest would prove
  // nothing.
  ASSERT_EQ(unkeyed.size(), 1u) << "the fixture no longer collides";
  // Every key gets a distinct keyed hash, so 2000 keys give 2000 values.
  EXPECT_EQ(keyed.size(), keys.size());

  std::string text = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) text += fmt::format("\"{}\":{},", keys[i], i);
  // The second pass gives each key i + 1, so a correct read shows only the later values.
  for (std::size_t i = 0; i < keys.size(); ++i) text += fmt::format("\"{}\":{},", keys[i], i + 1);
  // This turns the last trailing comma into the closing brace.
  text.back() = '}';
  const Value v = parse_loose(text);
  ASSERT_EQ(v.size(), keys.size());
  std::size_t position = 0;
  for (const auto& [key, value] : v.items()) {
    ASSERT_EQ(key, keys[position]);
    // Order comes from the first pass, values from the second.
    ASSERT_EQ(value.get<std::size_t>(), position + 1);
    ++position;
  }
}

TEST(JsonValue, DumpKeepsInsertionOrderAndWritesNonFiniteAsNull) {
  Value v = Value::object();
  // Assigning through [] on an object adds the key at the end, so the dump shows z, a, m rather
  // than sorted order.
  v["z"] = 1;
  // Infinity has no JSON form and is written as null.
  v["a"] = std::numeric_limits<double>::infinity();
  v["m"] = "\xC3\xA9\x1f";
  EXPECT_EQ(dump(v), "{\"z\":1,\"a\":null,\"m\":\"\xC3\xA9\\u001f\"}");
}

}  // namespace
}  // namespace rh::json
