#pragma once
// Shared pieces of the home-screen tests: the real engine with packages written by the test
// (declarative scrapers reading a loopback stand-in site), or a loopback stand-in that speaks
// the engine's HTTP API for replies the real engine never gives; a provider registry over
// either; and a database file.

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/provider_registry.hpp"
#include "core/json/json.hpp"
#include "extensions/engine_fixture.hpp"
#include "extensions/plugin_manager.hpp"
#include "storage/database.hpp"
#include "support/http_test_server.hpp"
#include "support/zip_writer.hpp"

namespace rh::catalogue::test {

using rh::test::Exchange;
using rh::test::HttpTestServer;

// Cards "{prefix} 1".."{prefix} n" of a shelf page, read by the scraper packages below.
inline std::string cards(const std::string& prefix, int n) {
  std::string html = "<!doctype html><body>";
  for (int i = 1; i <= n; ++i)
    html += "<div class=card><a href=\"/title/" + std::to_string(i) + "\">" + prefix + " " + std::to_string(i) +
            "</a></div>";
  return html + "</body>";
}

// A shelf of a scraper package: its name and the site path it reads ("?page=N" appended).
struct ScraperShelf {
  std::string name;
  std::string path;
};

// The manifest of a declarative package named `name` reading `site`.
inline std::string scraper_manifest(const std::string& name, const std::string& site,
                                    const std::vector<ScraperShelf>& shelves, int version = 1) {
  json::Value main_page = json::Value::array();
  for (const auto& s : shelves) {
    main_page.push_back({{"name", s.name},
                         {"url", "{mainUrl}" + s.path + "?page={page}"},
                         {"items", "div.card"},
                         {"fields", {{"name", "a"}, {"url", {{"select", "a"}, {"attr", "href"}}}}}});
  }
  json::Value m = json::parse_loose(R"j({
    "version": 0, "apiVersion": 1, "tvTypes": ["Anime"], "language": "hi",
    "scraper": {
      "lang": "hi", "tvTypes": ["Anime"],
      "search": {"url": "{mainUrl}/search?q={query}", "items": "li",
                 "fields": {"name": "a", "url": {"select": "a", "attr": "href"}}},
      "load": {"fields": {"name": "h1"}},
      "links": {"items": "video source", "fields": {"name": {"attr": "data-label"}, "url": {"attr": "src"}}}
    }})j");
  m["name"] = name;
  m["version"] = version;
  m["scraper"]["mainUrl"] = site;
  m["scraper"]["mainPage"] = main_page;
  return m.dump();
}

// Answers after a pause.
inline rh::test::Handler slow(std::chrono::milliseconds pause, unsigned status, std::string body) {
  return [pause, status, body](Exchange& ex) -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(ex.executor(), pause);
    co_await timer.async_wait(boost::asio::use_awaitable);
    rh::test::ServerHeaders headers{{"Content-Type", "application/json"}};  // (g++ 12: no braced lists in co_await)
    co_await ex.reply(status, body, std::move(headers));
  };
}

class HomeTest : public rh::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    plugin_manager = std::make_shared<const extensions::PluginManager>(extensions::PluginManager{plugins, nullptr});
  }

  // A registry over the real engine on this test's port (started by the code under test or
  // by start_engine()).
  std::shared_ptr<const ProviderRegistry> real_registry() {
    return create_provider_registry(make_engine(), plugin_manager);
  }

  void start_engine() { ASSERT_TRUE(run(extensions::ensure_running(*engine))); }

  // A registry whose engine is the stand-in (it must answer /health, or a real start follows).
  std::shared_ptr<const ProviderRegistry> stand_in_registry(HttpTestServer& stand_in) {
    auto client = std::make_shared<extensions::EngineClient>(runtime, stand_in.port(), plugins,
                                                             rh::test::build_roots());
    return create_provider_registry(client, plugin_manager);
  }

  void install_package(const std::string& file_stem, const std::string& manifest) {
    rh::test::ZipWriter zip;
    zip.add("plugin.json", manifest);
    zip.write_to(plugins / (file_stem + ".rh3"));
  }

  // The bodies of the stand-in's /main_page requests, in order.
  static std::vector<std::string> main_page_bodies(const HttpTestServer& stand_in) {
    std::vector<std::string> out;
    for (const auto& r : stand_in.requests())
      if (r.path == "/main_page") out.push_back(r.body);
    return out;
  }

  std::shared_ptr<const extensions::PluginManager> plugin_manager;
  rh::test::TempDir data_dir;
  storage::Database db = storage::Database::open(std::filesystem::path(data_dir.path()) / "reelharbour.db");
};

}  // namespace rh::catalogue::test
