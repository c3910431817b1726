// Strict record reading and writing: the record rules, enumerations with fall-backs, the exact
// reader messages with their positions, nesting limit, number kinds, string escapes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace rh::json {
namespace {

enum class Kind { Movie, TvSeries, Anime, Other };
RH_JSON_ENUM(Kind, Other, Movie, TvSeries, Anime)

enum class Dub { Subbed, Dubbed, None };
RH_JSON_ENUM(Dub, None, Subbed, Dubbed)

struct Listing {
  std::string name;
  std::string url;
  Kind tv_type = Kind::Other;
  std::optional<std::string> poster_url;
  std::optional<std::int32_t> year;
  std::optional<double> score;
  std::optional<Dub> dub_status;
};
RH_JSON_RECORD(Listing, name, url, tv_type, poster_url, year, score, dub_status)

struct Shelf {
  std::string name;
  std::vector<Listing> list;
  bool is_horizontal = false;
};
RH_JSON_RECORD(Shelf, name, list, is_horizontal)

struct Detail {
  std::vector<std::string> tags;
  std::map<std::string, std::string> sync_ids;
  std::optional<bool> coming_soon;
  std::int64_t unix_time = 0;
  std::uint64_t count = 0;
  std::optional<Value> extra;
};
RH_JSON_RECORD(Detail, tags, sync_ids, coming_soon, unix_time, count, extra)

struct Holder {
  Value v;
};
RH_JSON_RECORD(Holder, v)

// One case: the input text, and either the compact text written back after reading or, when
// the read must fail, "ERR " and the full message.
struct Case {
  const char* input;
  std::string expected;
};

template <class T>
std::string read_then_write(const std::string& input) {
  try {
    return to_string(parse<T>(input));
  } catch (const ReadError& e) {
    return std::string("ERR ") + e.what();
  }
}

template <class T>
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_then_write<T>(c.input), c.expected);
  }
}

const std::string kMinimalOut =
    R"({"name":"A","url":"u","tv_type":"Movie","poster_url":null,"year":null,"score":null,"dub_status":null})";

std::string listing_out(const std::string& tv_type, const std::string& rest = "null,\"year\":null,\"score\":null,\"dub_status\":null") {
  return R"({"name":"A","url":"u","tv_type":")" + tv_type + R"(","poster_url":)" + rest + "}";
}

TEST(JsonRecord, RecordRules) {
  run_cases<Listing>({
      // Optional fields absent or null are written back as null, every key in field order.
      {R"({"name":"A","url":"u","tv_type":"Movie"})", kMinimalOut},
      {R"({"tv_type":"Movie","url":"u","name":"A","year":null,"score":null})", kMinimalOut},
      {R"({"name":"A","url":"u","tv_type":"Movie","poster_url":"p","year":2019,"score":7.5,"dub_status":"Dubbed"})",
       R"({"name":"A","url":"u","tv_type":"Movie","poster_url":"p","year":2019,"score":7.5,"dub_status":"Dubbed"})"},
      // Unknown keys are skipped whatever their value.
      {R"({"extra":{"a":[1,{"b":null}],"c":"d"},"name":"A","url":"u","more":[[],{}],"tv_type":"Movie"})", kMinimalOut},
      // Keys are matched after unescaping, exactly and case-sensitively.
      {R"({"na\u006de":"A","url":"u","tv_type":"Movie","Year":"ignored"})", kMinimalOut},
      // Missing required field, reported after the whole object, first in field order.
      {R"({"name":"A","url":"u"})", "ERR missing field `tv_type` at line 1 column 22"},
      {R"({"tv_type":"Movie"})", "ERR missing field `name` at line 1 column 19"},
      // A required field given null fails.
      {R"({"name":null,"url":"u","tv_type":"Movie"})", "ERR invalid type: null, expected a string at line 1 column 12"},
      // The same key twice fails, even with equal values.
      {R"({"name":"A","name":"A","url":"u","tv_type":"Movie"})", "ERR duplicate field `name` at line 1 column 18"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":null,"year" : null})",
       "ERR duplicate field `year` at line 1 column 59"},
      // Array form: all values in field order; fewer or more fail.
      {R"(["A","u","Movie",null,null,null,null])", kMinimalOut},
      {R"(["A","u","Movie",null,null,null])", "ERR invalid length 6, expected struct Listing with 7 elements at line 1 column 32"},
      {R"(["A","u","Movie",null,null,null,null,1])", "ERR trailing characters at line 1 column 38"},
      // Not an object or array.
      {R"("A")", "ERR invalid type: string \"A\", expected struct Listing at line 1 column 3"},
      {"null", "ERR invalid type: null, expected struct Listing at line 1 column 4"},
      // Only blanks may follow.
      {"{\"name\":\"A\",\"url\":\"u\",\"tv_type\":\"Movie\"}\n\r\n \t", kMinimalOut},
      {R"({"name":"A","url":"u","tv_type":"Movie"} {})", "ERR trailing characters at line 1 column 42"},
      {R"({"name":"A","url":"u","tv_type":"Movie"}x)", "ERR trailing characters at line 1 column 41"},
      // A byte-order mark is not a value.
      {"\xEF\xBB\xBF{\"name\":\"A\",\"url\":\"u\",\"tv_type\":\"Movie\"}", "ERR expected value at line 1 column 1"},
      // Positions count lines and columns from 1.
      {"{\n  \"name\": \"A\",\n  \"url\": 5\n}", "ERR invalid type: integer `5`, expected a string at line 3 column 10"},
      {"{\"name\":\"A\",\"url\":[]}", "ERR invalid type: sequence, expected a string at line 1 column 18"},
      // Syntax errors.
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {R"({"name":"A",})", "ERR trailing comma at line 1 column 13"},
      {R"({"name" "A"})", "ERR expected `:` at line 1 column 9"},
      {R"({name:"A"})", "ERR key must be a string at line 1 column 2"},
      {R"({"name":"A")", "ERR EOF while parsing an object at line 1 column 11"},
      {R"({"name":"A","url":"u","tv_type":"Movie","x":[1,2})", "ERR expected `,` or `]` at line 1 column 49"},
      {R"({"name":"A","url":"u","tv_type":"Movie","x":tru})", "ERR expected ident at line 1 column 48"},
  });
}

TEST(JsonRecord, IntegerAndFloatKinds) {
  const std::string nulls_after_year = "\"score\":null,\"dub_status\":null";
  run_cases<Listing>({
      {R"({"name":"A","url":"u","tv_type":"Movie","year":7})",
       listing_out("Movie", "null,\"year\":7," + nulls_after_year)},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":-2147483648})",
       listing_out("Movie", "null,\"year\":-2147483648," + nulls_after_year)},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":7.0})",
       "ERR invalid type: floating point `7.0`, expected i32 at line 1 column 50"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":7e0})",
       "ERR invalid type: floating point `7.0`, expected i32 at line 1 column 50"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":2019.5})",
       "ERR invalid type: floating point `2019.5`, expected i32 at line 1 column 53"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":"2019"})",
       "ERR invalid type: string \"2019\", expected i32 at line 1 column 53"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":2147483648})",
       "ERR invalid value: integer `2147483648`, expected i32 at line 1 column 57"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":-2147483649})",
       "ERR invalid value: integer `-2147483649`, expected i32 at line 1 column 58"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":-0})",
       "ERR invalid type: floating point `-0.0`, expected i32 at line 1 column 49"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":99999999999999999999})",
       "ERR invalid type: floating point `1e20`, expected i32 at line 1 column 67"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":true})",
       "ERR invalid type: boolean `true`, expected i32 at line 1 column 51"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":01})", "ERR invalid number at line 1 column 49"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":1.})", "ERR invalid number at line 1 column 50"},
      {R"({"name":"A","url":"u","tv_type":"Movie","year":-x})", "ERR invalid number at line 1 column 49"},
      // A float accepts any number; integral values are written with their fraction.
      {R"({"name":"A","url":"u","tv_type":"Movie","score":8})",
       listing_out("Movie", "null,\"year\":null,\"score\":8.0,\"dub_status\":null")},
      {R"({"name":"A","url":"u","tv_type":"Movie","score":-12})",
       listing_out("Movie", "null,\"year\":null,\"score\":-12.0,\"dub_status\":null")},
      {R"({"name":"A","url":"u","tv_type":"Movie","score":1.5E+2})",
       listing_out("Movie", "null,\"year\":null,\"score\":150.0,\"dub_status\":null")},
      {R"({"name":"A","url":"u","tv_type":"Movie","score":1e-400})",
       listing_out("Movie", "null,\"year\":null,\"score\":0.0,\"dub_status\":null")},
      {R"({"name":"A","url":"u","tv_type":"Movie","score":1e400})", "ERR number out of range at line 1 column 53"},
      {R"({"name":"A","url":"u","tv_type":"Movie","score":"8"})",
       "ERR invalid type: string \"8\", expected f64 at line 1 column 51"},
  });

  run_cases<Detail>({
      {R"({"tags":[],"sync_ids":{},"unix_time":-9223372036854775808,"count":18446744073709551615})",
       R"({"tags":[],"sync_ids":{},"coming_soon":null,"unix_time":-9223372036854775808,"count":18446744073709551615,"extra":null})"},
      {R"({"tags":[],"sync_ids":{},"unix_time":9223372036854775808,"count":0})",
       "ERR invalid value: integer `9223372036854775808`, expected i64 at line 1 column 56"},
      {R"({"tags":[],"sync_ids":{},"unix_time":0,"count":-1})",
       "ERR invalid value: integer `-1`, expected usize at line 1 column 49"},
      {R"({"tags":[],"sync_ids":{},"unix_time":0,"count":18446744073709551616})",
       "ERR invalid type: floating point `1.8446744073709552e19`, expected usize at line 1 column 67"},
  });
}

// A number is read by its digits: many leading zeros lower its magnitude, so the exponent that
// follows them is weighed against them, never cut short before they are counted.
TEST(JsonRecord, NumbersWithManyDigitsAreReadByTheirValue) {
  const std::string zeros(150000, '0');
  const auto score = [](const std::string& number) {
    return read_then_write<Listing>(R"({"name":"A","url":"u","tv_type":"Movie","score":)" + number + "}");
  };
  const auto score_out = [](const std::string& value) {
    return listing_out("Movie", "null,\"year\":null,\"score\":" + value + ",\"dub_status\":null");
  };
  // 0.(150,000 zeros)1 times 10^150400 is 1e399, past the largest double.
  EXPECT_EQ(score("0." + zeros + "1e150400").rfind("ERR number out of range", 0), 0u);
  EXPECT_EQ(score("-0." + zeros + "1e+150400").rfind("ERR number out of range", 0), 0u);
  // The same digits with a smaller exponent are read exactly.
  EXPECT_EQ(score("0." + zeros + "1e150300"), score_out("1e299"));
  EXPECT_EQ(score("0." + zeros + "25e150002"), score_out("25.0"));
  // Many integer digits raise it: 1 followed by 150,000 zeros, times 10^-149,990, is 1e10.
  EXPECT_EQ(score("1" + zeros + "e-149990"), score_out("10000000000.0"));
  EXPECT_EQ(score("1" + zeros + "e-149600").rfind("ERR number out of range", 0), 0u);
  // A tiny value still reads as zero, however long its exponent.
  EXPECT_EQ(score("1e-1" + zeros), score_out("0.0"));
}

TEST(JsonRecord, EnumerationsFallBack) {
  run_cases<Listing>({
      {R"({"name":"A","url":"u","tv_type":"Movie"})", listing_out("Movie")},
      {R"({"name":"A","url":"u","tv_type":"movie"})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":" Movie"})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":"Movies"})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":""})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":"Other"})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":"\u0041nime"})", listing_out("Anime")},
      {R"({"name":"A","url":"u","tv_type":{"Anime":null}})", listing_out("Anime")},
      {R"({"name":"A","url":"u","tv_type":{ "Nope" : null }})", listing_out("Other")},
      {R"({"name":"A","url":"u","tv_type":{"Anime":1}})", "ERR invalid type: integer `1`, expected unit at line 1 column 42"},
      {R"({"name":"A","url":"u","tv_type":{"Anime":{}}})", "ERR invalid type: map, expected unit at line 1 column 41"},
      {R"({"name":"A","url":"u","tv_type":{}})", "ERR expected value at line 1 column 34"},
      {R"({"name":"A","url":"u","tv_type":{"Anime":null,"Movie":null}})", "ERR expected value at line 1 column 45"},
      {R"({"name":"A","url":"u","tv_type":null})", "ERR expected value at line 1 column 33"},
      {R"({"name":"A","url":"u","tv_type":3})", "ERR expected value at line 1 column 33"},
      {R"({"name":"A","url":"u","tv_type":["Movie"]})", "ERR expected value at line 1 column 33"},
      // The optional DubStatus: null and missing are absent; unknown text is the fallback.
      {R"({"name":"A","url":"u","tv_type":"Movie","dub_status":"Sub"})",
       listing_out("Movie", "null,\"year\":null,\"score\":null,\"dub_status\":\"None\"")},
      {R"({"name":"A","url":"u","tv_type":"Movie","dub_status":"None"})",
       listing_out("Movie", "null,\"year\":null,\"score\":null,\"dub_status\":\"None\"")},
      {R"({"name":"A","url":"u","tv_type":"Movie","dub_status":null})", listing_out("Movie")},
      {R"({"name":"A","url":"u","tv_type":"Movie","dub_status":{"Subbed":null}})",
       listing_out("Movie", "null,\"year\":null,\"score\":null,\"dub_status\":\"Subbed\"")},
  });

  for (Kind k : {Kind::Movie, Kind::TvSeries, Kind::Anime, Kind::Other}) {
    EXPECT_EQ(parse<Kind>(to_string(k)), k);
    EXPECT_EQ(enum_from_name<Kind>(enum_name(k)), k);
  }
  EXPECT_EQ(enum_name(Dub::None), "None");
}

TEST(JsonRecord, NestedListsAndMaps) {
  run_cases<Shelf>({
      {R"({"name":"S","list":[],"is_horizontal":true})", R"({"name":"S","list":[],"is_horizontal":true})"},
      {R"({"name":"S","list":[]})", "ERR missing field `is_horizontal` at line 1 column 22"},
      {R"({"name":"S","list":null,"is_horizontal":true})", "ERR invalid type: null, expected a sequence at line 1 column 23"},
      // One bad item fails the whole shelf.
      {R"({"name":"S","list":[{"name":"A","url":"u","tv_type":"Movie"},{"name":"B","url":"u"}],"is_horizontal":false})",
       "ERR missing field `tv_type` at line 1 column 83"},
      {R"({"name":"S","list":[["A","u","Movie",null,null,null,null]],"is_horizontal":false})",
       R"({"name":"S","list":[)" + kMinimalOut + R"(],"is_horizontal":false})"},
      {R"({"name":"S","list":[],"is_horizontal":1})", "ERR invalid type: integer `1`, expected a boolean at line 1 column 39"},
  });
  run_cases<Detail>({
      // A text map: a repeated key keeps the last value; values must be strings.
      {R"({"tags":["a","b"],"sync_ids":{"x":"1","x":"2"},"coming_soon":false,"unix_time":1,"count":2,"extra":{"k":[1,2.5]}})",
       R"({"tags":["a","b"],"sync_ids":{"x":"2"},"coming_soon":false,"unix_time":1,"count":2,"extra":{"k":[1,2.5]}})"},
      {R"({"tags":[],"sync_ids":{"x":1},"unix_time":1,"count":2})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 28"},
      {R"({"tags":[],"sync_ids":[],"unix_time":1,"count":2})",
       "ERR invalid type: sequence, expected a map at line 1 column 22"},
      {R"({"tags":[1],"sync_ids":{},"unix_time":1,"count":2})",
       "ERR invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"tags":[],"unix_time":1,"count":2})", "ERR missing field `sync_ids` at line 1 column 35"},
      // A free-form part keeps any value; inside it a repeated key keeps its last value.
      {R"({"tags":[],"sync_ids":{},"unix_time":1,"count":2,"extra":{"a":1,"b":2,"a":3}})",
       R"({"tags":[],"sync_ids":{},"coming_soon":null,"unix_time":1,"count":2,"extra":{"a":3,"b":2}})"},
  });
}

TEST(JsonRecord, StringEscapes) {
  auto name_of = [](const std::string& json_string) {
    try {
      return parse<Listing>(R"({"name":)" + json_string + R"(,"url":"u","tv_type":"Movie"})").name;
    } catch (const ReadError& e) {
      return std::string("ERR ") + e.what();
    }
  };
  EXPECT_EQ(name_of(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(name_of(R"("\u00e9\u4e2d\ud83d\ude00")"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(name_of("\"\xC3\xA9 raw\""), "\xC3\xA9 raw");
  EXPECT_EQ(name_of(R"("\udc00")"), "ERR lone leading surrogate in hex escape at line 1 column 15");
  EXPECT_EQ(name_of(R"("\ud800\u0041")"), "ERR lone leading surrogate in hex escape at line 1 column 21");
  EXPECT_EQ(name_of(R"("\ud800x")"), "ERR unexpected end of hex escape at line 1 column 16");
  EXPECT_EQ(name_of(R"("\u12g4")"), "ERR invalid escape at line 1 column 15");
  EXPECT_EQ(name_of(R"("\x")"), "ERR invalid escape at line 1 column 11");
  EXPECT_EQ(name_of("\"a\tb\""), "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11");
  EXPECT_EQ(name_of("\"\xFF\""), "ERR invalid unicode code point at line 1 column 11");
  EXPECT_EQ(read_then_write<Listing>("{\"name\":\"abc"), "ERR EOF while parsing a string at line 1 column 12");

  // Unknown keys are skipped without decoding, but their syntax must hold.
  EXPECT_NO_THROW(parse<Listing>(R"({"x":"\udc00","name":"A","url":"u","tv_type":"Movie"})"));
  EXPECT_THROW(parse<Listing>(R"({"x":"\q","name":"A","url":"u","tv_type":"Movie"})"), ReadError);
}

std::string nested(int levels, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonRecord, NestingLimit) {
  // The outermost value is level 1: 127 levels read, the 128th fails at its bracket.
  EXPECT_NO_THROW(parse_loose(nested(127)));
  try {
    parse_loose(nested(128));
    FAIL() << "128 levels were read";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "recursion limit exceeded at line 1 column 128");
  }
  // Inside a record the record itself is the first level.
  EXPECT_NO_THROW(parse<Holder>("{\"v\":" + nested(126) + "}"));
  EXPECT_THROW(parse<Holder>("{\"v\":" + nested(127) + "}"), ReadError);
  EXPECT_NO_THROW(parse<std::vector<std::vector<Holder>>>(nested(2, "{\"v\":" + nested(124) + "}")));
  EXPECT_THROW(parse<std::vector<std::vector<Holder>>>(nested(2, "{\"v\":" + nested(125) + "}")), ReadError);
  // A skipped unknown member is only checked for syntax, at any depth.
  EXPECT_NO_THROW(parse<Holder>("{\"x\":" + nested(1000) + ",\"v\":1}"));
  EXPECT_THROW(parse<Holder>("{\"x\":" + nested(1000).substr(1) + ",\"v\":1}"), ReadError);
}

TEST(JsonRecord, WritingFloatsAndStrings) {
  struct Expect {
    double value;
    const char* text;
  };
  const std::vector<Expect> floats = {
      {8, "8.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {123456.789, "123456.789"},
      {1e16, "1e16"}, {1e15, "1000000000000000.0"}, {1e20, "1e20"}, {1.5e-7, "1.5e-7"},
      {0.00001, "0.00001"}, {1e-6, "1e-6"}, {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& f : floats) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(to_string(f.value), f.text);
    EXPECT_EQ(dump(to_value(f.value)), f.text);
    if (std::isfinite(f.value)) {
      EXPECT_EQ(parse<double>(f.text), f.value);
    }
  }
  EXPECT_EQ(to_string(std::string("q\"b\\s\n\t\x01\x7f\xC3\xA9")), "\"q\\\"b\\\\s\\n\\t\\u0001\x7f\xC3\xA9\"");
  EXPECT_EQ(to_string(std::string("bad\xFFtext")), "\"bad\xEF\xBF\xBDtext\"");
}

TEST(JsonRecord, RoundTrip) {
  Shelf shelf{"Shelf \"1\"",
              {Listing{"A\xF0\x9F\x98\x80", "u?a=1&b=2", Kind::Anime, "p", 2019, 7.25, Dub::Subbed},
               Listing{"B", "v", Kind::Other, std::nullopt, -1, std::numeric_limits<double>::quiet_NaN(), Dub::None}},
              true};
  const std::string text = to_string(shelf);
  EXPECT_EQ(text,
            R"({"name":"Shelf \"1\"","list":[{"name":"A)" "\xF0\x9F\x98\x80" R"(","url":"u?a=1&b=2","tv_type":"Anime",)"
            R"("poster_url":"p","year":2019,"score":7.25,"dub_status":"Subbed"},{"name":"B","url":"v","tv_type":"Other",)"
            R"("poster_url":null,"year":-1,"score":null,"dub_status":"None"}],"is_horizontal":true})");
  EXPECT_EQ(to_string(parse<Shelf>(text)), text);
  EXPECT_EQ(dump(to_value(shelf)), text);
  EXPECT_EQ(to_string(from_value<Shelf>(to_value(shelf))), text);
}

}  // namespace
}  // namespace rh::json
