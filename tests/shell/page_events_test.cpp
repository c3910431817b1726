/*
 * Tests how events meant for the page are held, bounded and turned into script. PageEvents keeps
 * pushed events until page_ready, then take_script hands them out as one script of
 * `__reelharbour_emit` calls, and page_loading makes it hold again; push and page_ready return
 * true only when a delivery must be scheduled. EventBacklog shows the drop rule on its own:
 * progress events go first and status events are kept. EventHub applies the same rule to events
 * held for its first stream and to each open stream's queue. The last two tests check the link
 * filter and the event name check.
 */
#include "shell/page_events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/bridge_events.hpp"
#include "shell/event_backlog.hpp"

#include "platform/url_opener.hpp"
#include "shell/app_handle.hpp"

namespace rh::shell {
namespace {

TEST(PageEvents, HeldUntilReadyThenDeliveredInOrder) {
  PageEvents events;
  // Before page_ready, push returns false: no delivery is scheduled and the event waits.
  EXPECT_FALSE(events.push("a", "1"));
  // The payload is placed into the script as given, so the escaped line separator must come
  // through unchanged.
  EXPECT_FALSE(events.push("b", "{\"x\":\"\\u2028\"}"));
  // Nothing is handed out while the page is not ready, even with two events held.
  EXPECT_EQ(events.take_script(), "");
  // page_ready returns true because events are waiting, which tells the caller to schedule a
  // delivery.
  EXPECT_TRUE(events.page_ready());
  const std::string script = events.take_script();
  // Each event becomes its own line wrapped in try/catch, so a handler that throws for one event
  // does not stop the rest; the name is a quoted string and the payload is raw JSON.
  EXPECT_EQ(script,
            "try{window.__reelharbour_emit(\"a\",1);}catch(e){console.error(e);}\n"
            "try{window.__reelharbour_emit(\"b\",{\"x\":\"\\u2028\"});}catch(e){console.error(e);}\n");
  // Taking the script empties the buffer, so a second take gives the empty string.
  EXPECT_EQ(events.take_script(), "");
  // One delivery is scheduled for a run of events.
  EXPECT_TRUE(events.push("c", "null"));
  // A delivery is already pending for "c", so this push returns false and "d" rides along with it.
  EXPECT_FALSE(events.push("d", "null"));
  EXPECT_NE(events.take_script().find("\"d\""), std::string::npos);
}

// After page_loading, a new page is not yet ready: events are held and take_script stays empty
// until page_ready is called again.
TEST(PageEvents, NewPageHoldsEventsAgain) {
  PageEvents events;
  events.page_ready();
  events.page_loading();
  EXPECT_FALSE(events.push("a", "1"));
  EXPECT_EQ(events.take_script(), "");
  EXPECT_TRUE(events.page_ready());
  EXPECT_NE(events.take_script().find("\"a\""), std::string::npos);
}

// A page that never becomes ready holds at most kHeldLimit events: progress and position
// events are dropped oldest first, every status event is kept, and order is kept.
TEST(PageEvents, HeldEventsAreBoundedDroppingProgressFirst) {
  PageEvents events;
  constexpr std::size_t kLimit = PageEvents::kHeldLimit;
  // Pushes 3 * kLimit progress events, alternating two kinds, plus a status event at every i
  // divisible by 100; a status event shares its payload number with the progress event pushed just
  // before it.
  for (std::size_t i = 0; i < 3 * kLimit; ++i) {
    events.push(i % 2 ? "download-progress" : "player://time-pos", std::to_string(i));
    if (i % 100 == 0) events.push("download-status", std::to_string(i));
  }
  ASSERT_TRUE(events.page_ready());
  const std::string script = events.take_script();
  std::vector<std::string> names;
  std::vector<long> payloads;
  // Each match starts with the 20 characters `__reelharbour_emit("`; the name runs to the next
  // quote, and the payload starts two characters later, after `",`, where stol reads the number
  // and stops at `)`.
  for (std::size_t at = 0; (at = script.find("__reelharbour_emit(\"", at)) != std::string::npos;) {
    at += 20;
    const std::size_t name_end = script.find('"', at);
    names.push_back(script.substr(at, name_end - at));
    payloads.push_back(std::stol(script.substr(name_end + 2)));
  }
  // 3 * kLimit pushes overflow the bound, so exactly kLimit events survive.
  ASSERT_EQ(names.size(), kLimit);
  EXPECT_EQ(std::count(names.begin(), names.end(), "download-status"), static_cast<long>(3 * kLimit / 100 + 1));
  // Sorted payloads show that dropping never reorders the events that remain.
  EXPECT_TRUE(std::is_sorted(payloads.begin(), payloads.end()));
  // The progress events kept are the newest ones.
  EXPECT_EQ(payloads.back(), static_cast<long>(3 * kLimit - 1));
  EXPECT_EQ(names.back(), "download-progress");
}

// The backlog itself: the kinds of events, and a backlog of status events only still bounded.
TEST(EventBacklog, DropsTheOldestProgressEventThenTheOldestOfAny) {
  // These four kinds count as progress and may be dropped.
  for (const char* progress : {"download-progress", "player://time-pos", "player://cache-time",
                               "player://buffering-percent"})
    EXPECT_TRUE(is_progress_event(progress)) << progress;
  // Status-like kinds, search results included, are never treated as progress.
  for (const char* status : {"download-status", "player://paused", "player://error", "engine-status-changed",
                             "search://chunk", "search://complete", "player://video-ready"})
    EXPECT_FALSE(is_progress_event(status)) << status;

  // take() returns the entries and empties the backlog, as the check after the first take shows.
  auto names = [](EventBacklog& backlog) {
    std::string out;
    for (const auto& e : backlog.take()) out += e.text + " ";
    return out;
  };
  // With room for three, each push into a full backlog drops one entry, a progress one if any is
  // held.
  EventBacklog backlog(3);
  backlog.push("download-status", "s1");
  backlog.push("download-progress", "p1");
  backlog.push("player://time-pos", "p2");
  backlog.push("download-status", "s2");  // p1 goes
  backlog.push("download-status", "s3");  // p2 goes
  EXPECT_EQ(names(backlog), "s1 s2 s3 ");
  EXPECT_TRUE(backlog.empty());
  // Four status events and no progress event to drop: the oldest of any kind goes, so "a" is lost.
  for (const char* s : {"a", "b", "c", "d"}) backlog.push("engine-status-changed", s);
  EXPECT_EQ(names(backlog), "b c d ");
  // The backlog is empty after the take, so these two pushes fit without drops.
  backlog.push("download-progress", "p3");
  backlog.push("download-status", "s4");
  EXPECT_EQ(names(backlog), "p3 s4 ");
}

// The bridge holds events for its first stream the same way.
TEST(EventHub, HeldEventsKeepStatusEventsForTheFirstStream) {
  // The io_context only supplies the executor that subscribe needs; it is not run in this test.
  asio::io_context io;
  EventHub hub;
  hub.publish("download-status", R"({"id":"first"})");
  // These events are published before any subscriber exists, so they are held, and 2 * kHeldLimit
  // of them overflow the bound.
  for (std::size_t i = 0; i < 2 * EventHub::kHeldLimit; ++i) hub.publish("download-progress", std::to_string(i));
  hub.publish("download-status", R"({"id":"last"})");
  const auto stream = hub.subscribe(io.get_executor());
  const auto frames = stream->take();
  // The first stream receives the held events trimmed to kHeldLimit, with both status events kept
  // at the ends and the newest progress event just before the last.
  ASSERT_EQ(frames.size(), EventHub::kHeldLimit);
  EXPECT_EQ(frames.front(), sse_frame("download-status", R"({"id":"first"})"));
  EXPECT_EQ(frames.back(), sse_frame("download-status", R"({"id":"last"})"));
  EXPECT_EQ(frames[frames.size() - 2], sse_frame("download-progress", std::to_string(2 * EventHub::kHeldLimit - 1)));
}

// An open stream whose client stops reading holds a bounded queue, status events kept.
TEST(EventHub, AStreamThatIsNotReadHoldsABoundedQueue) {
  asio::io_context io;
  EventHub hub;
  // Subscribing first sends every publish to this stream's own queue, bounded by kQueuedLimit
  // instead of kHeldLimit.
  const auto stream = hub.subscribe(io.get_executor());
  hub.publish("download-status", R"({"id":"first"})");
  for (std::size_t i = 0; i < 3 * EventStream::kQueuedLimit; ++i) hub.publish("player://time-pos", std::to_string(i));
  hub.publish("download-status", R"({"id":"last"})");
  const auto frames = stream->take();
  ASSERT_EQ(frames.size(), EventStream::kQueuedLimit);
  EXPECT_EQ(frames.front(), sse_frame("download-status", R"({"id":"first"})"));
  EXPECT_EQ(frames.back(), sse_frame("download-status", R"({"id":"last"})"));
  EXPECT_EQ(frames[frames.size() - 2], sse_frame("player://time-pos", std::to_string(3 * EventStream::kQueuedLimit - 1)));
  // take drained the queue, so the next publish arrives alone.
  hub.publish("download-status", R"({"id":"after"})");
  EXPECT_EQ(stream->take(), std::vector<std::string>{sse_frame("download-status", R"({"id":"after"})")});
}

// Only http or https followed by "//", mailto and tel pass, with the scheme matched regardless of
// case; https without slashes, an empty or relative link and any other scheme are refused.
TEST(UrlOpener, AllowsOnlyWebMailAndPhoneLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a", true}, {"HTTP://example.org", true}, {"mailto:a@b.c", true},
      {"tel:+123", true},              {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"app://localhost/x", false},    {"https:example.org", false},  {"", false},
      {"ftp://example.org", false},    {"/relative", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(platform::opener_allows(url), allowed) << url;
}

// Letters, digits and the marks `:`, `/`, `-` and `_` are accepted; the empty name, spaces,
// quotes, semicolons, dots and newlines are not.
TEST(EventNames, LettersDigitsAndFewMarksOnly) {
  for (const char* ok : {"download-status", "player://video-ready", "engine_status", "a:b/c-d_e1"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "has space", "quote\"", "semi;colon", "dot.ted", "new\nline"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace rh::shell
