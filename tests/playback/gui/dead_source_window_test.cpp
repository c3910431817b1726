// Dead stream links played in the real window (Xvfb) from a web address pasted into the header
// search. A host that accepts the connection and never answers: while no frame has come the
// player overlay shows its buffering state, not a still black picture, and within 20 s of the
// load it gives the source up (the only one: the error card shows) and stops the player: when
// the host then answers with a playable video, nobody takes it. A host whose name does not
// resolve, or a port that refuses: the player's own error gives the source up, not the overlay's
// wait for a picture.
//
// This test program starts itself again under xvfb-run (see DISABLED_DeadSourceWindowChild);
// the child serves the dead source itself (RH_DEAD_SOURCE_CHILD names its kind), so that its
// page can ask it whether the player has reached it.

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "../player_fixture.hpp"
#include "shell/run.hpp"
#include "support/http_test_server.hpp"
#include "support/run_program.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

constexpr const char* kPageScript = R"JS(
(() => {
  const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const events = {};
  let pageEmit = null;
  Object.defineProperty(window, '__reelharbour_emit', {
    configurable: true,
    get: () => (name, payload) => { (events[name] ||= []).push(payload); if (pageEmit) pageEmit(name, payload); },
    set: (f) => { pageEmit = f; } });
  const until = async (what, check, ms = 120000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(100);
    }
  };
  const spinnerShown = () => {
    const s = document.querySelector('.rh-player-spinner');
    return !!s && s.getClientRects().length > 0;
  };
  const run = async () => {
    const report = {};
    try {
      const host = (await post('test:dead_source', {})).value;
      const box = await until('the search box',
                              () => document.querySelector('input[placeholder="Search or paste link"]'));
      box.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, host.url);
      box.dispatchEvent(new Event('input', { bubbles: true }));
      await sleep(200);
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));

      // The player has started the file (and reached the host, where one keeps silent).
      await until('the player starting the file', () => events['player://start-file']);
      if (host.silent) {
        await until('the player reaching the host', async () => (await post('test:dead_source', {})).value.requests > 0);
      }
      // From then on the overlay is looked at every 100 ms until it gives the source up (the
      // error card: the only link failed) or 60 s passed: each look before that must find the
      // buffering state (a busy machine looks less often).
      const started = Date.now();
      const fatalCard = () => document.querySelector('.rh-player-fatal');
      report.looks = 0;
      report.withoutSpinner = 0;
      while (!fatalCard() && Date.now() < started + 60000) {
        report.looks += 1;
        if (!spinnerShown()) report.withoutSpinner += 1;
        await sleep(100);
      }
      report.gaveUpAfterMs = fatalCard() ? Date.now() - started : null;
      report.reason = fatalCard()?.querySelector('.rh-player-fatal__reason')?.textContent ?? null;
      report.gaveUp = !!events['player://error'];
      report.solid = document.querySelector('[data-solid]')?.getAttribute('data-solid') ?? null;
      report.ready = (events['player://video-ready'] || []).some((p) => p && p.ready);
      report.pausedForCache = events['player://paused-for-cache'] || [];
      report.names = Object.keys(events).map((k) => k + ':' + JSON.stringify(events[k]).slice(0, 200));
      report.loads = events['player://video-ready'] || [];

      // The host answers at last with a playable video: the player, stopped, has gone away.
      if (host.silent) {
        report.lateReply = (await until('the late reply sent or refused', async () => {
          const h = (await post('test:dead_source', { release: true })).value;
          return h.reply !== 'held' && h.reply;
        }, 60000));
      }
    } catch (e) {
      report.error = String((e && e.message) || e);
    }
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
)JS";

// The silent host's late answer: "held" until the page releases it, then "sent" when the whole
// video reached a reader, or "peer gone" when nobody was there to take it.
struct LateReply {
  std::atomic<bool> released{false};
  std::mutex mutex;
  std::string outcome = "held";

  void set(std::string what) {
    std::lock_guard lock(mutex);
    outcome = std::move(what);
  }
  std::string get() {
    std::lock_guard lock(mutex);
    return outcome;
  }
};

TEST(DISABLED_DeadSourceWindowChild, Run) {
  const char* kind = std::getenv("RH_DEAD_SOURCE_CHILD");
  if (!kind) GTEST_SKIP() << "only run as a child";
  const std::string dead = kind;
  // The silent one accepts, reads the request, and says nothing until the page releases it;
  // then it answers with the video (RH_DEAD_SOURCE_CLIP), in pieces, to whoever still reads.
  std::string clip_text;
  if (const char* clip_path = std::getenv("RH_DEAD_SOURCE_CLIP")) {
    std::ifstream in(clip_path, std::ios::binary);
    clip_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto clip = std::make_shared<const std::string>(std::move(clip_text));
  auto late = std::make_shared<LateReply>();
  auto host = std::make_shared<HttpTestServer>();
  host->route("/episode.mp4", [clip, late](Exchange& ex) -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(ex.executor());
    while (!late->released) {
      timer.expires_after(std::chrono::milliseconds(100));
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    try {
      ServerHeaders headers;
      headers.emplace_back("Content-Type", "video/mp2t");
      co_await ex.start(200, std::move(headers), clip->size());
      for (std::size_t at = 0; at < clip->size(); at += 16 * 1024)
        co_await ex.write(std::string_view(*clip).substr(at, 16 * 1024));
      co_await ex.finish();
      late->set("sent");
    } catch (const std::exception&) {
      late->set("peer gone");
    }
  });
  auto refusing = std::make_shared<RefusingPort>();
  const std::string url = dead == "unresolvable" ? "http://reelharbour-dead-source.invalid/episode.mp4"
                          : dead == "refused"    ? refusing->url("/episode.mp4")
                                                 : host->url("/episode.mp4");
  shell::RunOptions options;
  options.extra_commands = window_test_commands([](const json::Value&) { return std::string(); });
  options.extra_commands.push_back(
      {"test:dead_source", [host, refusing, late, url, dead](const shell::AppHandle&, shell::Invocation call) {
         if (call.body.json.is_object() && call.body.json.value("release", false)) late->released = true;
         call.reply(shell::Reply::resolve(json::Value{{"url", url},
                                                      {"silent", dead == "silent"},
                                                      {"requests", static_cast<std::int64_t>(host->requests().size())},
                                                      {"reply", late->get()}}));
       }});
  options.page_script = kPageScript;
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

TEST(DeadSourceWindow, BuffersWhileNoFrameComesAndGivesUpWithinTheBound) {
  TempDir home;
  const std::string clip = home.path() + "/late.ts";
  ASSERT_EQ(run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=duration=20:size=640x360:rate=25", "-c:v", "mpeg2video", "-q:v", "4", clip}),
            0);
  auto child = start_self_under_xvfb("DISABLED_DeadSourceWindowChild.Run", home,
                                     {{"RH_DEAD_SOURCE_CHILD", "silent"},
                                      {"RH_DEAD_SOURCE_CLIP", clip},
                                      {"NO_PROXY", "127.0.0.1,localhost"},
                                      {"no_proxy", "127.0.0.1,localhost"}});
  const auto report = read_report(*child, std::chrono::seconds(420));
  ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  EXPECT_EQ((*report)["ready"], false) << report->dump(2);
  EXPECT_EQ((*report)["solid"], "true") << report->dump(2);
  EXPECT_GT((*report)["looks"].get<int>(), 0) << report->dump(2);
  EXPECT_EQ((*report)["withoutSpinner"], 0) << report->dump(2);
  // The bound runs from the load; the looks start a little later, once the host was reached.
  ASSERT_TRUE((*report)["gaveUpAfterMs"].is_number()) << report->dump(2);
  EXPECT_LE((*report)["gaveUpAfterMs"].get<int>(), 30000) << report->dump(2);
  EXPECT_EQ((*report)["reason"], "No picture within 20 s") << report->dump(2);
  EXPECT_EQ((*report)["lateReply"], "peer gone") << report->dump(2);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

// The network answers at once (no such name; connection refused): the error card shows with the
// player's reason, where before the player kept opening the source again and the overlay gave
// it up only when its wait for a picture ran out.
TEST(DeadSourceWindow, AHostTheNetworkRefusesFailsWithThePlayersError) {
  for (const char* kind : {"unresolvable", "refused"}) {
    SCOPED_TRACE(kind);
    TempDir home;
    auto child = start_self_under_xvfb("DISABLED_DeadSourceWindowChild.Run", home,
                                       {{"RH_DEAD_SOURCE_CHILD", kind},
                                        {"NO_PROXY", "127.0.0.1,localhost"},
                                        {"no_proxy", "127.0.0.1,localhost"}});
    const auto report = read_report(*child, std::chrono::seconds(420));
    ASSERT_TRUE(report) << (child->wait(std::chrono::seconds(5)), child->stderr_text());
    ASSERT_FALSE(report->contains("error")) << report->dump(2);
    EXPECT_EQ((*report)["ready"], false) << report->dump(2);
    EXPECT_EQ((*report)["gaveUp"], true) << report->dump(2);
    EXPECT_EQ((*report)["reason"], "MPV EndFile reason: 4") << report->dump(2);
    EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
  }
}

}  // namespace
}  // namespace rh::test
