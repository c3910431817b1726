// Main page, home shelves and the home catalogue: the provider modes and failures against a
// stand-in speaking the engine API, and the whole path with the real engine and the sample
// providers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalogue/home_commands.hpp"
#include "catalogue/home_shelves.hpp"
#include "catalogue/main_page.hpp"
#include "home_fixture.hpp"
#include "shell/command_bodies.hpp"
#include "storage/watch_history.hpp"
#include "support/recording_host.hpp"

namespace rh::catalogue::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds one shelf's engine JSON. Items are numbered from 1 and take their name and url from the
// shelf name, all with api_name "X". For example, shelf_json("A", 2) lists "A 1" at /A/1 and "A 2"
// at /A/2.
std::string shelf_json(const std::string& name, int items, bool horizontal = true) {
  HomePageList shelf;
  shelf.name = name;
  shelf.is_horizontal = horizontal;
  for (int i = 1; i <= items; ++i) {
    SearchResponse r;
    r.name = name + " " + std::to_string(i);
    r.url = "/" + name + "/" + std::to_string(i);
    r.api_name = "X";
    shelf.list.push_back(r);
  }
  return json::dump(json::to_value(shelf));
}

// A stand-in engine: healthy, with the given provider list and /main_page handler.
void speak_engine(HttpTestServer& stand_in, const std::string& providers, rh::test::Handler main_page) {
  stand_in.route("/health", rh::test::respond(200, "ok"));
  stand_in.route("/providers", rh::test::respond(200, providers));
  stand_in.route("/main_page", std::move(main_page));
}

using HomeMainPage = HomeTest;

// The provider argument picks one of three behaviours: a plain request without a provider, no
// request at all, or a request for that named provider.
TEST_F(HomeMainPage, ProviderArgumentChoosesTheRequest) {
  HttpTestServer stand_in;
  speak_engine(stand_in, "[]", rh::test::respond(200, "[]"));
  auto registry = stand_in_registry(stand_in);
  struct Case {
    std::optional<std::string> provider;
    std::int32_t page;
    std::optional<std::string> body;  // nothing: no request
  };
  // An absent provider, an empty string, "all", "All" and "All Extensions" send only the page.
  // "none" and "None" send nothing. Any other spelling, such as "NONE", "ALL" or "All extensions",
  // is passed on as a provider name. Pages 0 and -3 are passed on unchanged.
  const std::vector<Case> cases = {
      {std::nullopt, 1, R"j({"page":1})j"},
      {"", 2, R"j({"page":2})j"},
      {"all", 1, R"j({"page":1})j"},
      {"All", 1, R"j({"page":1})j"},
      {"All Extensions", 1, R"j({"page":1})j"},
      {"none", 1, std::nullopt},
      {"None", 1, std::nullopt},
      {"NONE", 1, R"j({"page":1,"provider":"NONE"})j"},
      {"ALL", 1, R"j({"page":1,"provider":"ALL"})j"},
      {"All extensions", 1, R"j({"page":1,"provider":"All extensions"})j"},
      {"X", 0, R"j({"page":0,"provider":"X"})j"},
      {"X", -3, R"j({"page":-3,"provider":"X"})j"},
  };
  for (const auto& c : cases) {
    // The server's record of bodies builds up across cases, so each case compares the count before
    // and after its own call.
    const auto before = main_page_bodies(stand_in).size();
    EXPECT_TRUE(run(registry_main_page(*registry, c.provider, c.page)).empty());
    const auto bodies = main_page_bodies(stand_in);
    if (c.body) {
      ASSERT_EQ(bodies.size(), before + 1) << c.provider.value_or("(absent)");
      EXPECT_EQ(bodies.back(), *c.body);
    } else {
      EXPECT_EQ(bodies.size(), before) << *c.provider;
    }
  }
}

TEST_F(HomeMainPage, EngineRepliesAndTheirFailures) {
  struct Case {
    unsigned status;
    std::string body;
    std::string error;  // empty: success
    std::size_t shelves = 0;
  };
  // A non-200 reply becomes "Failed to fetch main page from engine: " followed by its body. A 200
  // reply fails to parse when it is an object, when a shelf has only name and list, or when text
  // follows the array. Surrounding whitespace is accepted, and a shelf with no items still counts,
  // so the last case gives 2.
  const std::vector<Case> cases = {
      {500, "oops", "Failed to fetch main page from engine: oops"},
      {404, "Provider not found: X", "Failed to fetch main page from engine: Provider not found: X"},
      {200, R"j({"name":"A"})j", "Failed to parse main page JSON: "},
      {200, R"j([{"name":"A","list":[]}])j", "Failed to parse main page JSON: "},
      {200, "[] x", "Failed to parse main page JSON: "},
      {200, "[]", ""},
      {200, " \n[" + shelf_json("A", 2) + "," + shelf_json("B", 0, false) + "]\n", "", 2},
  };
  for (const auto& c : cases) {
    // Each case gets its own server and registry, so one reply never meets another case's route.
    HttpTestServer stand_in;
    speak_engine(stand_in, "[]", rh::test::respond(c.status, c.body));
    auto registry = stand_in_registry(stand_in);
    try {
      // Calls the engine directly, not through the registry, so errors arrive as thrown Error
      // values instead of log lines.
      const auto shelves = run(engine_main_page(registry->engine(), std::string("X"), 1));
      EXPECT_TRUE(c.error.empty()) << c.body;
      EXPECT_EQ(shelves.size(), c.shelves);
    } catch (const Error& e) {
      EXPECT_THAT(e.message(), StartsWith(c.error)) << c.body;
      EXPECT_FALSE(c.error.empty()) << e.message();
      if (c.error.starts_with("Failed to parse")) {
        // A parse failure ends with the raw body, so its full message is the prefix, the parser's
        // words, then ". Raw response: " and the body.
        EXPECT_THAT(e.message(), ::testing::EndsWith(". Raw response: " + c.body));
      }
    }
  }
}

TEST_F(HomeMainPage, FailuresAreLoggedOnceAndGiveNothing) {
  HttpTestServer stand_in;
  speak_engine(stand_in, "[]", rh::test::respond(500, "oops"));
  auto registry = stand_in_registry(stand_in);
  ::testing::internal::CaptureStderr();
  // Through the registry the same 500 is written once to stderr, naming the provider, and the
  // caller gets an empty list.
  EXPECT_TRUE(run(registry_main_page(*registry, std::string("X"), 1)).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ProviderRegistry] Error loading main page for X: Failed to fetch main page from engine: oops\n");

  // Engine down: the every-provider line with the client's error.
  auto down = create_provider_registry(
      std::make_shared<extensions::EngineClient>(runtime, rh::test::free_port(), plugins, rh::test::build_roots()),
      plugin_manager);
  ::testing::internal::CaptureStderr();
  // The engine was given a free port with nothing on it, and with no provider named the log line
  // leaves the name out.
  EXPECT_TRUE(run(registry_main_page(*down, std::nullopt, 1)).empty());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, StartsWith("[ProviderRegistry] Error loading main page: "));
  // Exactly one newline means the failure is logged once.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(HomeMainPage, GatheringPassWalksProvidersInOrderUntilTwelveShelves) {
  HttpTestServer stand_in;
  // A, C, D and E have a main page, and B does not.
  const std::string providers = R"j([
    {"name":"A","main_url":"https://a.test","supported_types":[],"has_main_page":true,"lang":"en"},
    {"name":"B","main_url":"https://b.test","supported_types":[],"has_main_page":false,"lang":"en"},
    {"name":"C","main_url":"https://c.test","supported_types":[],"has_main_page":true,"lang":"en"},
    {"name":"D","main_url":"https://d.test","supported_types":[],"has_main_page":true,"lang":"en"},
    {"name":"E","main_url":"https://e.test","supported_types":[],"has_main_page":true,"lang":"en"}])j";
  speak_engine(stand_in, providers, [](Exchange& ex) -> boost::asio::awaitable<void> {
    const auto body = json::parse_loose(ex.request().body);
    const std::string provider = body.value("provider", "");
    // A gives 5 shelves, D 8 and E 3. Any other provider, which here can only be C, gets a 500.
    const int count = provider == "A" ? 5 : provider == "D" ? 8 : provider == "E" ? 3 : -1;
    if (count < 0) {
      co_await ex.reply(500, "broken");
      co_return;
    }
    std::string reply = "[";
    for (int i = 1; i <= count; ++i) reply += (i > 1 ? "," : "") + shelf_json(provider + std::to_string(i), 1);
    co_await ex.reply(200, reply + "]");
  });
  auto registry = stand_in_registry(stand_in);
  ::testing::internal::CaptureStderr();
  // "random" walks the providers in order. A adds 5 shelves, B is skipped for having no main page,
  // C fails, and D adds 8, bringing the total to 13. That is at least twelve, so E is never asked.
  // All of D's shelves are kept instead of stopping at twelve, and every request asks for page 1
  // even though page 3 was given.
  const auto shelves = run(registry_main_page(*registry, std::string("random"), 3));
  // C's failure during this pass writes nothing to stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(shelves.size(), 13u);
  EXPECT_EQ(shelves[0].name, "A1");
  EXPECT_EQ(shelves[4].name, "A5");
  EXPECT_EQ(shelves[5].name, "D1");
  EXPECT_EQ(shelves[12].name, "D8");
  EXPECT_THAT(main_page_bodies(stand_in), ElementsAre(R"j({"page":1,"provider":"A"})j", R"j({"page":1,"provider":"C"})j",
                                                      R"j({"page":1,"provider":"D"})j"));

  // No provider with a main page: no request at all.
  HttpTestServer none;
  speak_engine(none, R"j([{"name":"B","main_url":"","supported_types":[],"has_main_page":false,"lang":""}])j",
               rh::test::respond(200, "[]"));
  // "Random" with a capital R takes the same path. With no provider that has a main page, it gives
  // nothing and sends no request.
  EXPECT_TRUE(run(registry_main_page(*stand_in_registry(none), std::string("Random"), 1)).empty());
  EXPECT_TRUE(main_page_bodies(none).empty());
}

// ---- Continue Watching ----

storage::WatchHistoryItem row(std::string media_id, std::string title, std::int64_t position, bool completed = false,
                              std::optional<std::int32_t> episode = std::nullopt,
                              std::optional<std::int32_t> season = std::nullopt) {
  storage::WatchHistoryItem r;
  r.media_id = std::move(media_id);
  r.provider_id = "P";
  r.title = std::move(title);
  r.position_ms = position;
  // The duration is fixed, so only the position and the completed flag decide whether a row
  // qualifies.
  r.duration_ms = 1'000'000;
  r.is_completed = completed;
  r.episode_num = episode;
  r.season_num = season;
  return r;
}

TEST(ContinueWatching, RowsAreFilteredAndOneTitleIsListedOnce) {
  struct Case {
    std::string what;
    std::vector<storage::WatchHistoryItem> rows;  // newest first
    std::vector<std::string> names;
  };
  // In the history example the rows are read newest first. a at 5000 is skipped, because a
  // position of 10000 or less does not qualify. a at 60000 with episode 2 is listed as "A (S1E2)",
  // with the season defaulting to 1. b completed is skipped, b at 30000 is listed, and a at 90000
  // is dropped because a is already listed. Skipped rows do not claim their id. Empty ids are
  // keyed by title, so the two "" T rows give one T, and x gives another.
  const std::vector<Case> cases = {
      {"history example",
       {row("a", "A", 5000), row("a", "A", 60000, false, 2), row("b", "B", 50000, true), row("b", "B", 30000),
        row("a", "A", 90000)},
       {"A (S1E2)", "B"}},
      {"10 s exactly is skipped", {row("a", "A", 10000), row("b", "B", 10001)}, {"B"}},
      {"empty ids fall back to the title", {row("", "T", 20000), row("", "T", 30000), row("x", "T", 40000)}, {"T", "T"}},
      {"different ids, same title", {row("1", "T", 20000), row("2", "T", 30000)}, {"T", "T"}},
      {"season kept, plain name without episode", {row("s", "S", 20000, false, std::nullopt, 4)}, {"S"}},
      {"season and episode", {row("e", "E", 20000, false, 12, 3)}, {"E (S3E12)"}},
      {"nothing qualifies", {row("a", "A", 0), row("b", "B", 99999, true)}, {}},
  };
  for (const auto& c : cases) {
    const auto shelf = continue_watching_shelf(c.rows);
    std::vector<std::string> got;
    // When no row qualifies there is no shelf at all, which leaves got empty.
    if (shelf) {
      EXPECT_EQ(shelf->name, "Continue Watching");
      EXPECT_TRUE(shelf->is_horizontal);
      for (const auto& item : shelf->list) got.push_back(item.name);
    }
    EXPECT_EQ(got, c.names) << c.what;
  }
}

// url carries media_id and api_name carries provider_id, and every item is a Movie. episode_num
// fills both episode and latest_episode, and season_num fills season. Only an episode adds the
// "(SnEm)" suffix, with the season shown as 1 when it is absent.
TEST(ContinueWatching, ItemsCarryTheRowsFieldsAsMovies) {
  auto with_poster = row("m1", "Show", 20000, false, 3);
  with_poster.poster_url = "https://img.test/p.jpg";
  const auto shelf = continue_watching_shelf({with_poster, row("m2", "Film", 20000, false, std::nullopt, 2)});
  ASSERT_TRUE(shelf);
  EXPECT_EQ(json::dump(json::to_value(shelf->list)),
            R"j([{"name":"Show (S1E3)","url":"m1","api_name":"P","tv_type":"Movie","poster_url":"https://img.test/p.jpg",)j"
            R"j("year":null,"score":null,"dub_status":null,"latest_episode":3,"quality":null,"season":null,"episode":3},)j"
            R"j({"name":"Film","url":"m2","api_name":"P","tv_type":"Movie","poster_url":null,"year":null,"score":null,)j"
            R"j("dub_status":null,"latest_episode":null,"quality":null,"season":2,"episode":null}])j");
}

// ---- the commands, through the shell's argument reading ----

class HomeCommands : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // A skipped fixture returns before registering any commands.
    if (IsSkipped()) return;
    register_home_commands(bodies);
  }

  // Builds a fresh AppState for each call. The database goes in through a shared_ptr whose deleter
  // does nothing, so the fixture's db outlives the call. The arguments pass through
  // shell::read_arguments for the named command, the same path the shell uses, and then the body
  // registered under that name runs.
  json::Value call(const std::string& name, json::Value args, std::shared_ptr<const ProviderRegistry> registry) {
    auto state = std::make_shared<shell::AppState>();
    state->database = std::shared_ptr<const storage::Database>(&db, [](const storage::Database*) {});
    state->plugin_manager = plugin_manager;
    state->engine = registry->engine_ptr();
    state->provider_registry = registry;
    state->http_client = http::Client::create(runtime);
    shell::InvokeBody body;
    body.json = std::move(args);
    shell::CommandCall c{rh::test::recording_app(runtime, std::make_shared<rh::test::RecordingHost>()), state,
                         shell::read_arguments(*shell::find_command(name), body,
                                               [](std::string_view, bool) { return nullptr; })};
    return run((*bodies.find(name))(std::move(c)));
  }

  // last_watched_at sets each row's time. Later tests pass rising values so that the row given the
  // largest value is the newest.
  void watched(storage::WatchHistoryItem item, std::int64_t at) {
    item.last_watched_at = at;
    storage::save_watch_progress(db, item);
  }

  shell::CommandBodies bodies;
};

// With no package installed, no main page is requested. The shelves come back empty, and the
// catalogue holds only Continue Watching.
TEST_F(HomeCommands, NoPackageMeansNoMainPageRequest) {
  HttpTestServer stand_in;
  speak_engine(stand_in, "[]", rh::test::respond(200, "[" + shelf_json("A", 3) + "]"));
  auto registry = stand_in_registry(stand_in);
  watched(row("m", "Resume me", 20000), 1);
  EXPECT_EQ(call("get_home_shelves", json::Value::object(), registry), json::Value::array());
  const auto catalogue = call("get_home_catalog", json::Value::object(), registry);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0]["name"], "Continue Watching");
  EXPECT_TRUE(main_page_bodies(stand_in).empty());
}

TEST_F(HomeCommands, ShelvesBecomeShelfPagesAndCatalogueKeepsEmptyShelves) {
  install_package("any", scraper_manifest("Any", "http://127.0.0.1:1", {}));
  HttpTestServer stand_in;
  // The shelves have 0, 9, 10 and 25 items, chosen to sit on both sides of the has_next check
  // below.
  speak_engine(stand_in, "[]",
               rh::test::respond(200, "[" + shelf_json("Zero", 0) + "," + shelf_json("Nine", 9) + "," +
                                          shelf_json("Ten", 10) + "," + shelf_json("Many", 25) + "]"));
  auto registry = stand_in_registry(stand_in);
  // The empty shelf is dropped, and each remaining shelf becomes one page with current_page 1.
  // has_next is false at 9 items and true from 10. The 25 items are all kept.
  const auto pages = call("get_home_shelves", {{"provider", nullptr}, {"page", 7}}, registry);
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<std::tuple<std::string, std::size_t, bool>> expected = {
      {"Nine", 9, false}, {"Ten", 10, true}, {"Many", 25, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i]["list"]["name"], std::get<0>(expected[i]));
    EXPECT_EQ(pages[i]["list"]["list"].size(), std::get<1>(expected[i]));
    EXPECT_EQ(pages[i]["current_page"], 1);
    EXPECT_EQ(pages[i]["has_next"], std::get<2>(expected[i]));
  }
  EXPECT_THAT(json::dump(pages[0]), StartsWith(R"j({"list":{"name":"Nine",)j"));

  // The catalogue keeps the empty shelf; page absent, null and 1 are the same.
  for (const json::Value& args : {json::Value::object(), json::Value{{"page", nullptr}}, json::Value{{"page", 1}}}) {
    const auto shelves = call("get_home_catalog", args, registry);
    ASSERT_EQ(shelves.size(), 4u) << args.dump();
    EXPECT_EQ(shelves[0]["name"], "Zero");
  }
  // Every main-page request carried page 1, including the one from the shelves call that was given
  // page 7.
  EXPECT_THAT(main_page_bodies(stand_in), ::testing::Each(std::string(R"j({"page":1})j")));
}

TEST_F(HomeCommands, ContinueWatchingOnPageOneOnlyFromTheTwentyNewestRows) {
  install_package("any", scraper_manifest("Any", "http://127.0.0.1:1", {}));
  HttpTestServer stand_in;
  speak_engine(stand_in, "[]", rh::test::respond(200, "[" + shelf_json("Engine", 1) + "]"));
  auto registry = stand_in_registry(stand_in);
  // 25 qualifying rows are written at times 1 to 25, so T25 is the newest.
  for (int i = 1; i <= 25; ++i) watched(row("m" + std::to_string(i), "T" + std::to_string(i), 20000), i);

  // With "none" no engine request is made. The only shelf is Continue Watching, holding the twenty
  // newest rows, T25 down to T6.
  const auto first = call("get_home_catalog", {{"provider", "none"}}, registry);
  ASSERT_EQ(first.size(), 1u);  // "none": no engine shelves
  ASSERT_EQ(first[0]["list"].size(), 20u);
  EXPECT_EQ(first[0]["list"][0]["name"], "T25");
  EXPECT_EQ(first[0]["list"][19]["name"], "T6");

  // Page 2 has no Continue Watching shelf. It holds only the engine's shelf, and it asks the
  // engine for page 2.
  const auto second = call("get_home_catalog", {{"page", 2}}, registry);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["name"], "Engine");
  EXPECT_EQ(main_page_bodies(stand_in).back(), R"j({"page":2})j");
}

// The sample providers' site, served from the engine's sample files.
void serve_sample_site(HttpTestServer& site) {
  // RH_SOURCE_DIR locates the engine's sample files in the source tree.
  const std::filesystem::path root = std::filesystem::path(RH_SOURCE_DIR) / "engine" / "samples" / "site";
  auto file = [&](const std::string& name) {
    std::ifstream in(root / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  site.route("/latest", rh::test::respond(200, file("latest.html"), {{"Content-Type", "text/html"}}));
  site.route("/popular", rh::test::respond(200, file("popular.html"), {{"Content-Type", "text/html"}}));
  // Each JSON file is served at its own relative path, preceded by a slash.
  for (const char* api : {"api/home.json", "api/title/moonlit-harbour.json", "api/title/paper-lanterns.json"})
    site.route(std::string("/") + api, rh::test::respond(200, file(api), {{"Content-Type", "application/json"}}));
}

TEST_F(HomeCommands, RealEngineWithTheSampleProviders) {
  HttpTestServer site;
  serve_sample_site(site);
  ::setenv("REELHARBOUR_SAMPLE_SITE_URL", site.url("").c_str(), 1);  // read by the engine at start
  install("sample-java");
  install("sample-site");
  auto registry = real_registry();
  watched(row("m", "Resume me", 20000, false, 5), 1);

  // The command starts the engine itself.
  const auto pages = call("get_home_shelves", json::Value::object(), registry);
  std::vector<std::string> shelf_names;
  for (const auto& p : pages) shelf_names.push_back(p["list"]["name"].get<std::string>());
  // With no provider named, the shelves of both installed providers come in this order.
  EXPECT_THAT(shelf_names, ElementsAre("Featured", "Latest", "Popular"));
  EXPECT_EQ(pages[1]["list"]["list"][0]["name"], "Moonlit Harbour");

  const auto one = call("get_home_catalog", {{"provider", "sample site"}}, registry);  // resolved to "Sample Site"
  std::vector<std::string> catalogue_names;
  for (const auto& s : one) catalogue_names.push_back(s["name"].get<std::string>());
  // Naming one provider gives Continue Watching first, followed only by that provider's two
  // shelves, so Featured is not included.
  EXPECT_THAT(catalogue_names, ElementsAre("Continue Watching", "Latest", "Popular"));
  // The resumed row's episode 5 shows in its name, with the season defaulting to 1.
  EXPECT_EQ(one[0]["list"][0]["name"], "Resume me (S1E5)");
}

}  // namespace
}  // namespace rh::catalogue::test
