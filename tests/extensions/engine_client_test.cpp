// The engine client's requests against a real HTTP server on 127.0.0.1 that answers what the
// engine never would (odd statuses, broken lists), and its small pure rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/engine_status.hpp"
#include "platform/port_owner.hpp"
#include "support/http_test_server.hpp"

namespace rh::test {
namespace {

using extensions::EngineClient;
using extensions::EngineProviderInfo;
using ::testing::HasSubstr;

// A provider entry carrying every field the strict reader requires; wrapped in brackets it is a
// valid one-element list, and on its own it is the object-instead-of-list case that must fail.
constexpr const char* kSiteEntry =
    R"({"name":"Sample Site","main_url":"http://127.0.0.1:8089","supported_types":["Movie"],"has_main_page":true,"lang":"en"})";

class EngineClientTest : public ::testing::Test {
 protected:
  // The client is built on first use and then reused, pointed at this test's server port with no
  // plugins folder and empty search roots, so one test can change routes between calls on the same
  // client.
  EngineClient& client() {
    if (!engine_) engine_ = std::make_unique<EngineClient>(runtime_, server_.port(), std::nullopt, extensions::EngineSearchRoots{});
    return *engine_;
  }
  template <class T>
  T run(Task<T> task) {
    // Blocks the test thread until the task ends; an exception thrown inside the task reaches the
    // caller, which is what failure() relies on.
    return runtime_.block_on(std::move(task));
  }
  // The error text of a failing request.
  template <class T>
  std::string failure(Task<T> task) {
    // Returns the described error text, or "(no failure)" when the task completes, so an equality
    // check against an expected error message fails with a readable value instead of passing
    // silently.
    try {
      run(std::move(task));
    } catch (const std::exception& e) {
      return describe(e);
    }
    return "(no failure)";
  }

  // Members are destroyed in reverse order: the client first, then the runtime, and the server
  // last, so the server outlives every request made through the client.
  HttpTestServer server_;
  Runtime runtime_{2, 2};
  std::unique_ptr<EngineClient> engine_;
};

// A 204 with an empty body counts as healthy, and the single recorded request shows that no retry
// follows a success.
TEST_F(EngineClientTest, HealthCountsOnlySuccessStatuses) {
  server_.route("/health", respond(204, ""));
  EXPECT_TRUE(run(client().check_health()));
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Every attempt gets a 503, and exactly three requests reach the server before the check reports
// false.
TEST_F(EngineClientTest, HealthGivesUpAfterThreeFailedAttempts) {
  server_.route("/health", respond(503, "busy"));
  EXPECT_FALSE(run(client().check_health()));
  EXPECT_EQ(server_.requests().size(), 3u);
}

// The server in the block is destroyed before the check, so its port no longer answers; the check
// must return false rather than throw.
TEST_F(EngineClientTest, HealthOfAClosedPortIsFalse) {
  Runtime runtime(2, 2);
  // The port of a server that is gone.
  std::uint16_t closed = 0;
  {
    HttpTestServer gone;
    closed = gone.port();
  }
  EngineClient engine(runtime, closed, std::nullopt, extensions::EngineSearchRoots{});
  EXPECT_FALSE(runtime.block_on(engine.check_health()));
}

// A 500 status does not stop the body from being decoded: the whitespace-padded empty array still
// gives an empty list.
TEST_F(EngineClientTest, ProviderListIsReadWhateverTheStatus) {
  server_.route("/providers", respond(500, " [] \n"));
  EXPECT_TRUE(run(client().list_providers()).empty());
}

TEST_F(EngineClientTest, ProviderEntriesAreReadStrictly) {
  struct Case {
    std::string body;
    bool ok;
  };
  const std::vector<Case> cases = {
      {std::string("[") + kSiteEntry + "]", true},
      // an extra key is skipped
      {R"([{"name":"A","main_url":"u","supported_types":[],"has_main_page":false,"lang":"en","extra":1}])", true},
      // the array form, positionally
      {R"([["A","u",["Movie"],true,"en"]])", true},
      // no lang
      {R"([{"name":"A","main_url":"u","supported_types":[],"has_main_page":false}])", false},
      // a field given twice
      {R"([{"name":"A","name":"B","main_url":"u","supported_types":[],"has_main_page":false,"lang":"en"}])", false},
      // null where text belongs
      {R"([{"name":null,"main_url":"u","supported_types":[],"has_main_page":false,"lang":"en"}])", false},
      // an object instead of the list
      {std::string(kSiteEntry), false},
      // text after the list
      {"[] x", false},
  };
  // Each case replaces the route, and the same client is reused across all of them.
  for (const auto& c : cases) {
    server_.route("/providers", respond(200, c.body));
    if (c.ok) {
      EXPECT_NO_THROW(run(client().list_providers())) << c.body;
    } else {
      // Rejected bodies are recognised by the decoder's message, not by an exact text, so other
      // detail in the error may vary.
      EXPECT_THAT(failure(client().list_providers()), HasSubstr("error decoding response body")) << c.body;
    }
  }
  // Beyond being accepted, the fields of the sample entry must come through with their values.
  server_.route("/providers", respond(200, std::string("[") + kSiteEntry + "]"));
  const auto list = run(client().list_providers());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Sample Site");
  EXPECT_EQ(list[0].supported_types, std::vector<std::string>{"Movie"});
  EXPECT_TRUE(list[0].has_main_page);
}

TEST_F(EngineClientTest, ReloadErrorsCarryTheReplyText) {
  server_.route("/reload", respond(404, "no such route"));
  // The reply body of the 404 is appended verbatim to the fixed prefix.
  EXPECT_EQ(failure(client().reload_extensions()), "Engine reload error: no such route");
  // A body that breaks off after the status arrived is left out of the text. (The pause lets
  // the status reach the client before the connection drops.)
  server_.route("/reload", [](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(500, {}, 100);
    co_await ex.write("half");
    boost::asio::steady_timer pause(ex.executor(), std::chrono::milliseconds(300));
    co_await pause.async_wait(boost::asio::use_awaitable);
    // Only four bytes of the body were written before the drop, so the body never completes.
    ex.drop();
  });
  // The incomplete body adds nothing after the prefix.
  EXPECT_EQ(failure(client().reload_extensions()), "Engine reload error: ");
  server_.route("/reload", respond(200, "[]"));
  EXPECT_NO_THROW(run(client().reload_extensions()));
  // A reload is sent as a POST.
  EXPECT_EQ(server_.requests().back().method, "POST");
}

TEST_F(EngineClientTest, PostsJsonAndPrefixesFailures) {
  server_.route("/search", respond(200, " [1, 2] "));
  const json::Value body = {{"provider", "Sample Site"}, {"query", "dune"}};
  // post_for decodes the JSON reply into the requested type; the surrounding spaces in the reply
  // are accepted.
  EXPECT_EQ(run(client().post_for<std::vector<int>>("/search", body, "Engine search error: ")), (std::vector<int>{1, 2}));
  const auto sent = server_.requests().back();
  EXPECT_EQ(sent.method, "POST");
  // The request body is compact JSON with the keys in the order they were given.
  EXPECT_EQ(sent.body, R"({"provider":"Sample Site","query":"dune"})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");

  server_.route("/search", respond(500, "provider exploded"));
  // post, which decodes nothing, still puts the reply body of a failure after the given prefix.
  EXPECT_EQ(failure(client().post("/search", body, "Engine search error: ")), "Engine search error: provider exploded");
}

TEST(EnginePort, ComesFromTheEnvironmentWhenItIsAPort) {
  // Only a plain decimal from 1 to 65535 is taken; unset, zero, 65536, mixed text, empty and
  // leading-space values all fall back to 45732.
  const std::vector<std::pair<std::optional<std::string>, std::uint16_t>> cases = {
      {std::nullopt, 45732}, {"40001", 40001}, {"65535", 65535}, {"0", 45732},
      {"65536", 45732},      {"12ab", 45732},  {"", 45732},      {" 4000", 45732},
  };
  for (const auto& [value, expected] : cases) {
    // A transparent comparator, which Environment::from_map takes in place of the process
    // environment.
    std::map<std::string, std::string, std::less<>> vars;
    if (value) vars["REELHARBOUR_ENGINE_PORT"] = *value;
    EXPECT_EQ(extensions::engine_port(platform::Environment::from_map(vars)), expected) << value.value_or("(unset)");
  }
}

TEST(EngineArguments, FollowTheEngineCommandLine) {
  const std::vector<std::string> base = {"-Xverify:none", "-XX:TieredStopAtLevel=1", "-Djava.awt.headless=true",
                                         "-Xms32m",       "-Xmx512m",               "-cp",
                                         "/a/android-stubs.jar:/a/engine.jar",
                                         "com.quenmarov.reelharbour.desktop.MainKt", "--server", "--port", "45732"};
  // Without a plugins folder the arguments end at the port; with one, the folder flag and path are
  // appended at the end.
  EXPECT_EQ(extensions::engine_arguments("/a/android-stubs.jar:/a/engine.jar", 45732, std::nullopt), base);
  auto with_plugins = base;
  with_plugins.insert(with_plugins.end(), {"--plugins-dir", "/home/u/.reelharbour_desktop/plugins"});
  EXPECT_EQ(extensions::engine_arguments("/a/android-stubs.jar:/a/engine.jar", 45732,
                                         std::filesystem::path("/home/u/.reelharbour_desktop/plugins")),
            with_plugins);
}

TEST(EngineStatusLine, NamesEveryFieldInOrder) {
  extensions::EngineStatus status{.is_healthy = true,
                                  .engine_jar_found = true,
                                  .engine_jar_path = "/x/engine.jar",
                                  .java_found = true,
                                  .java_path = "java",
                                  .providers_count = 2};
  // Every field is printed in declaration order, including the ones left at their defaults (false,
  // null).
  EXPECT_EQ(extensions::status_line(status),
            "EngineStatus { is_healthy: true, engine_jar_found: true, engine_jar_path: \"/x/engine.jar\", "
            "stubs_jar_found: false, java_found: true, java_is_bundled: false, java_path: \"java\", "
            "providers_count: 2, error: null }");
  // The JSON form uses the same field names and the same order as the status line.
  EXPECT_EQ(json::to_string(status),
            R"({"is_healthy":true,"engine_jar_found":true,"engine_jar_path":"/x/engine.jar","stubs_jar_found":false,)"
            R"("java_found":true,"java_is_bundled":false,"java_path":"java","providers_count":2,"error":null})");
}

TEST(ProcNetTcp, ListeningSocketsOnThePortAreFound) {
  // 0xB2A4 = 45732; the second line is an established connection from that port.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:B2A4 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0 100 0 0 10 0\n"
      "   1: 0100007F:B2A4 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 4343 1 0 20 4 30 10 -1\n"
      "   2: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4444 1 0 100 0 0 10 0\n"
      "   3: 00000000000000000000000001000000:B2A4 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  1000        0 4545 1 0 100 0 0 10 0\n";
  // Only rows in the listening state on the port are kept, in table order: the established row
  // (inode 4343) is skipped, and the row with the long local address still matches by its port.
  EXPECT_EQ(platform::listening_inodes(table, 45732), (std::vector<std::uint64_t>{4242, 4545}));
  EXPECT_EQ(platform::listening_inodes(table, 8080), (std::vector<std::uint64_t>{4444}));
  EXPECT_TRUE(platform::listening_inodes(table, 1).empty());
  // An empty table gives no inodes rather than an error.
  EXPECT_TRUE(platform::listening_inodes("", 45732).empty());
}

TEST(PortOwners, ATestServerIsFoundAsThisProcess) {
  HttpTestServer server;
  auto owners = platform::listening_port_owners(server.port());
  ASSERT_EQ(owners.size(), 1u);
  // The owner found for the test server's port is this very process, run by this effective user.
  EXPECT_EQ(owners[0].pid(), ::getpid());
  EXPECT_EQ(owners[0].uid(), ::geteuid());
  // This process is never a stale engine: the kill refuses it.
  const auto kill = extensions::kill_stale_engine_process(server.port());
  // The refusal is reported as text and nothing is killed.
  EXPECT_TRUE(kill.killed.empty());
  ASSERT_TRUE(kill.refusal);
  EXPECT_THAT(*kill.refusal, HasSubstr("left running"));
}

}  // namespace
}  // namespace rh::test
