#pragma once
// Shared pieces of the catalogue tests.
//
// CatalogueEngineTest: the real engine.jar of this build with the sample packages installed
// (Sample Java with its failing and hanging providers, and Sample Site), reading the sample
// web site served on loopback, and a ProviderRegistry over them.
//
// StandInEngine: a loopback server that speaks the engine's HTTP API with answers the test
// chooses, for replies the real engine never gives (unreadable bodies, empty errors) and for
// searches whose providers finish in an order the test controls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/provider_registry.hpp"
#include "extensions/engine_fixture.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/plugin_manager.hpp"
#include "support/http_test_server.hpp"

namespace rh::test {

// The sample site's address (set once for the whole test program, see sample_site.cpp).
std::string sample_site_url();

inline const std::vector<std::string> kSampleProviders = {"Sample Java", "Sample Java Failing",
                                                          "Sample Java Hanging", "Sample Site"};

class CatalogueEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    install("sample-java");
    install("sample-site");
    make_engine();
    plugin_manager = extensions::create_plugin_manager(runtime, plugins);
    registry = catalogue::create_provider_registry(engine, plugin_manager);
    ASSERT_TRUE(run(extensions::ensure_running(*engine)));
    // The engine lists its providers once the packages have loaded.
    ASSERT_TRUE(eventually([&] {
      try {
        return run(engine->list_providers()).size() == kSampleProviders.size();
      } catch (const std::exception&) {
        return false;
      }
    })) << "the sample providers were not listed";
  }

  std::shared_ptr<const extensions::PluginManager> plugin_manager;
  std::shared_ptr<const catalogue::ProviderRegistry> registry;
};

// One canned engine reply.
struct StandInReply {
  unsigned status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
  // Polled every few milliseconds before answering; the reply waits until it holds.
  std::function<bool()> ready;
};

class StandInEngine {
 public:
  StandInEngine() {
    server.route("/health", respond(200, "ok"));
    server.route("/providers", [this](Exchange& ex) { return answer(ex, providers_reply()); });
    for (const char* path : {"/search", "/load", "/load_links", "/main_page"}) {
      server.route(path, [this, path = std::string(path)](Exchange& ex) { return answer_post(ex, path); });
    }
  }

  std::uint16_t port() const { return server.port(); }

  // The provider list, as JSON text.
  void set_providers(std::string json) {
    std::lock_guard lock(mutex_);
    providers_ = {200, std::move(json)};
  }
  // The reply to a POST of `path` whose body names `provider` (an empty name: none named).
  void on(const std::string& path, const std::string& provider, StandInReply reply) {
    std::lock_guard lock(mutex_);
    replies_[{path, provider}] = std::move(reply);
  }

  // Bodies of the POST requests to `path`, in arrival order.
  std::vector<std::string> bodies(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.path == path) out.push_back(r.body);
    return out;
  }
  std::size_t count(const std::string& path) const { return bodies(path).size(); }

  HttpTestServer server;

 private:
  StandInReply providers_reply() {
    std::lock_guard lock(mutex_);
    return providers_;
  }

  static boost::asio::awaitable<void> answer(Exchange& ex, StandInReply reply) {
    boost::asio::steady_timer timer(ex.executor());
    if (reply.delay.count() > 0) {
      timer.expires_after(reply.delay);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    while (reply.ready && !reply.ready()) {
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    ServerHeaders headers{{"Content-Type", "application/json"}};
    co_await ex.reply(reply.status, reply.body, std::move(headers));
  }

  boost::asio::awaitable<void> answer_post(Exchange& ex, std::string path) {
    std::string provider;
    try {
      auto body = nlohmann::json::parse(ex.request().body);
      if (body.contains("provider")) provider = body["provider"].get<std::string>();
    } catch (const std::exception&) {
    }
    StandInReply reply{404, "Provider not found: " + provider};
    {
      std::lock_guard lock(mutex_);
      auto it = replies_.find({path, provider});
      if (it != replies_.end()) reply = it->second;
    }
    co_await answer(ex, std::move(reply));
  }

  mutable std::mutex mutex_;
  StandInReply providers_{200, "[]"};
  std::map<std::pair<std::string, std::string>, StandInReply> replies_;
};

// A search reply of items named after `names`, each with its own url unless given.
inline std::string search_items(const std::string& api_name, const std::vector<std::string>& names,
                                const std::vector<std::string>& urls = {}) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    items.push_back({{"name", names[i]},
                     {"url", i < urls.size() ? urls[i] : "https://site.example/" + names[i]},
                     {"api_name", api_name},
                     {"tv_type", "Movie"}});
  }
  return items.dump();
}

// The provider list of the given names (main_url on an outside site unless given).
inline std::string provider_list(const std::vector<std::pair<std::string, std::string>>& names_and_urls) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [name, url] : names_and_urls) {
    list.push_back({{"name", name},
                    {"main_url", url},
                    {"supported_types", nlohmann::json::array({"Movie"})},
                    {"has_main_page", false},
                    {"lang", "en"}});
  }
  return list.dump();
}

// An EngineClient and registry over a stand-in engine, with a plugins folder of its own.
struct StandInSetup {
  explicit StandInSetup(Runtime& runtime, const std::filesystem::path& plugins, std::uint16_t port)
      : engine(std::make_shared<extensions::EngineClient>(runtime, port, plugins, extensions::EngineSearchRoots{})),
        registry(catalogue::create_provider_registry(engine, extensions::create_plugin_manager(runtime, plugins))) {}
  std::shared_ptr<extensions::EngineClient> engine;
  std::shared_ptr<const catalogue::ProviderRegistry> registry;
};

}  // namespace rh::test
