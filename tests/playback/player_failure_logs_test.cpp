// The error of a failed file carries the log lines that say why, however late the event loop
// reads its queue: libmpv hands out queued events before log lines, so a loop that falls
// behind (a busy machine) finds the file's end ahead of the lines written before it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "playback/player_state.hpp"
#include "player_fixture.hpp"

namespace rh::playback {
namespace {

using namespace std::chrono_literals;

TEST(PlayerFailureLogs, TheErrorOfAFileReadLateCarriesTheLinesThatSayWhy) {
  test::EventRecorder events;
  auto state = std::make_shared<PlayerState>();
  state->emit = [&events](std::string_view name, const json::Value& payload) {
    events.add(std::string(name), nlohmann::json::parse(json::dump(payload)));
  };

  MpvHandle mpv(mpv_create());
  ASSERT_TRUE(mpv);
  for (const auto& [name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"idle", "yes"}, {"msg-level", "all=no"}})
    ASSERT_TRUE(mpv_set_string(mpv.get(), name, value).ok()) << name;
  ASSERT_GE(mpv_initialize(mpv.get()), 0);
  MpvClient client(mpv_create_client(mpv.get(), nullptr));
  ASSERT_TRUE(client);
  ASSERT_GE(mpv_request_log_messages(client.get(), "warn"), 0);

  // The file fails while nobody reads the event client: its end and its log lines all wait.
  const std::string missing = "/nonexistent/reelharbour-missing-file.mkv";
  ASSERT_TRUE(mpv_run_command(mpv.get(), {"loadfile", missing}).ok());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (mpv_get_string(mpv.get(), "idle-active").value_or_none().value_or("") != "yes" ||
         mpv_get_string(mpv.get(), "playlist-count").value_or_none().value_or("") != "1") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file never ended";
    std::this_thread::sleep_for(10ms);  // leaves the processor to libmpv on a busy machine
  }
  std::this_thread::sleep_for(200ms);

  state->mpv.emplace(std::move(mpv));
  std::thread loop(player_event_loop, state, std::move(client));
  ASSERT_TRUE(events.wait_for("player://error", nlohmann::json::value_t::discarded)) << test::describe(events.snapshot());
  const auto e = events.snapshot();
  const auto& error = e[test::EventRecorder::index_of(e, "player://error")].payload;
  EXPECT_EQ(error["reason"], "MPV EndFile reason: 4");
  bool says_why = false;
  for (const auto& line : error["diagnostics"]["recent_logs"])
    says_why = says_why || line.get<std::string>().find(missing) != std::string::npos;
  EXPECT_TRUE(says_why) << error["diagnostics"].dump();

  shutdown_player(*state);
  loop.join();
}

}  // namespace
}  // namespace rh::playback
