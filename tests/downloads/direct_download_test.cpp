// Direct downloads against a loopback origin: complete files with the origin's bytes, resume
// by range, servers without ranges or with the wrong range, errors, stalls and silences.

#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "download_fixture.hpp"
#include "support/busy_workers.hpp"

namespace rh::downloads::test {
namespace {

using Direct = DownloadTest;

constexpr std::uint64_t kSize = 3 * 1024 * 1024 + 17;

TEST_F(Direct, CompletesWithTheOriginsBytesAndReportsInOrder) {
  origin.route("/v.mp4", origin_file(kSize, {.piece = 32 * 1024, .pause = 2ms}));
  const std::string id = start(request(origin.url("/v.mp4")));
  EXPECT_EQ(id, "tt01_s0_e_0");
  auto done = wait_status(id, "completed");
  ASSERT_TRUE(done) << testing::PrintToString(statuses_of(id));
  const std::filesystem::path file = folder() / "Movies" / "Film" / "Film.mp4";
  EXPECT_EQ(done->payload, Json({{"file_path", file.string()}, {"id", id}, {"status", "completed"}}));
  EXPECT_EQ(done->payload.dump().find("\"file_path\""), 1u);  // keys in alphabetical order
  EXPECT_EQ(sha256_of_file(file), sha256_of_origin(kSize));
  EXPECT_FALSE(std::filesystem::exists(partial_path(file)));

  // "downloading" first, progress with growing counts, "completed" last.
  const auto events = events_of(id);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().status(), "downloading");
  EXPECT_EQ(events.back().status(), "completed");
  std::uint64_t last = 0;
  int progress = 0;
  for (const auto& e : events) {
    if (e.name != "download-progress") continue;
    ++progress;
    EXPECT_EQ(e.payload["total_bytes"], kSize);
    EXPECT_GE(e.payload["downloaded_bytes"].get<std::uint64_t>(), last);
    last = e.payload["downloaded_bytes"];
    EXPECT_LE(e.payload["progress_pct"].get<double>(), 100.0);
  }
  EXPECT_GT(progress, 0);

  const auto r = row(id);
  EXPECT_EQ(r.status, "completed");
  EXPECT_EQ(r.downloaded_bytes, kSize);
  EXPECT_EQ(r.total_bytes, kSize);
  EXPECT_TRUE(r.completed_at.has_value());
  EXPECT_EQ(r.file_path, file.string());
  // The task drops its live figures as it ends, just after its last event.
  ASSERT_TRUE(wait_idle(id));
  EXPECT_EQ(manager->live_stats_snapshot().count(id), 0u);
}

TEST_F(Direct, ResumesFromThePartialFileByRange) {
  origin.route("/v.mp4", origin_file(kSize));
  const auto file = folder() / "Movies" / "Film" / "Film.mp4";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(partial_path(file), std::ios::binary) << origin_bytes(0, 1000);

  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(file), sha256_of_origin(kSize));
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("range"), "bytes=1000-");
  for (const auto& e : events_of(id)) {
    if (e.name == "download-progress") {
      EXPECT_GE(e.payload["downloaded_bytes"].get<std::uint64_t>(), 1000u);
      EXPECT_EQ(e.payload["total_bytes"], kSize);
    }
  }
}

// A server that ignores ranges, or answers a range other than the one asked for, gets the
// file from the start: the partial file is never continued with the wrong bytes.
TEST_F(Direct, AnswersOtherThanTheAskedRangeStartOver) {
  const Handler whole = origin_file(kSize);
  const Handler wrong_range = [whole](Exchange& ex) -> boost::asio::awaitable<void> {
    if (ex.request().header("range")) {
      ServerHeaders headers{{"Content-Range", "bytes 0-99/100"}};
      std::string body = origin_bytes(0, 100);
      co_await ex.reply(206, std::move(body), std::move(headers));
    } else {
      co_await whole(ex);
    }
  };
  origin.route("/plain.mp4", origin_file(kSize, {.ranges = false}));
  origin.route("/wrong.mp4", wrong_range);
  for (const std::string path : {"/plain.mp4", "/wrong.mp4"}) {
    const std::string title = path.substr(1, path.size() - 5);
    const auto file = folder() / "Movies" / title / (title + ".mp4");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(partial_path(file), std::ios::binary) << std::string(5000, 'x');
    const std::string id = start(request(origin.url(path), title, title));
    ASSERT_TRUE(wait_status(id, "completed")) << path;
    EXPECT_EQ(sha256_of_file(file), sha256_of_origin(kSize)) << path;
  }
}

// A server that ignores ranges sends the file from its start after every break. A reply that
// gets no further than an earlier one gained nothing and its break counts as a failure, so a
// server that always breaks at the same place ends the download; replies that each get further
// are progress, and the file completes.
TEST_F(Direct, RestartsFromZeroCountOnUnlessTheyGetFurther) {
  constexpr std::uint64_t kShort = 100 * 1000 + 3;
  origin.route("/same.mp4", origin_file(kShort, {.ranges = false, .cut_after = 5000}));
  const std::string same = start(request(origin.url("/same.mp4"), "Same", "same"));
  const auto failed = wait_status(same, "failed");
  ASSERT_TRUE(failed) << testing::PrintToString(statuses_of(same));
  const std::string error = failed->payload["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("Chunk decode failed after 8 retries: ")) << error;
  EXPECT_EQ(statuses_of(same), (std::vector<std::string>{"downloading", "failed"}));
  ASSERT_TRUE(wait_idle(same));
  EXPECT_EQ(row(same).status, "failed");
  EXPECT_EQ(row(same).error_message, error);
  EXPECT_FALSE(std::filesystem::exists(folder() / "Movies" / "Same" / "Same.mp4"));

  // Each reply from the start breaks 5000 bytes further than the one before, a dozen times
  // (more than the failures allowed in a row), then one is whole. Ranged requests get a reply
  // from the start too, which the download drops unread.
  auto from_start = std::make_shared<std::atomic<int>>(0);
  origin.route("/further.mp4", [from_start](Exchange& ex) -> boost::asio::awaitable<void> {
    const int n = ex.request().header("range") ? 0 : from_start->fetch_add(1);
    FileOptions options{.ranges = false};
    if (n < 12) options.cut_after = 5000 * static_cast<std::uint64_t>(n + 1);
    const Handler reply = origin_file(kShort, options);
    co_await reply(ex);
  });
  const std::string further = start(request(origin.url("/further.mp4"), "Further", "further"));
  ASSERT_TRUE(wait_status(further, "completed")) << testing::PrintToString(statuses_of(further));
  EXPECT_EQ(sha256_of_file(folder() / "Movies" / "Further" / "Further.mp4"), sha256_of_origin(kShort));
  EXPECT_EQ(from_start->load(), 13);
}

// A resume whose partial file cannot be continued starts the file over; from then on the
// download is measured by what this run reaches in the new file, not by the dropped file's
// length: replies that each get further complete the file, however short of the dropped length
// they break, and a server that ignores ranges and always breaks at the same place still ends it.
TEST_F(Direct, AStartOverIsMeasuredByWhatItReaches) {
  constexpr std::uint64_t kShort = 100 * 1000 + 3;
  // Ranged requests are honoured and break 5000 bytes after where they start; the first request
  // of all gets the whole file from its start instead (the download drops it unread).
  auto from_start_once = [](std::shared_ptr<std::atomic<int>> seen) -> Handler {
    return [seen](Exchange& ex) -> boost::asio::awaitable<void> {
      const bool first = seen->fetch_add(1) == 0;
      const Handler reply = origin_file(kShort, {.ranges = !first, .cut_after = 5000});
      co_await reply(ex);
    };
  };
  struct Case {
    std::string name;
    std::string partial;  // the partial file left by an earlier run
    Handler handler;
    std::string status;
  };
  const std::vector<Case> cases = {
      // a good partial file, whose first ranged request is answered from the start
      {"good", origin_bytes(0, 60 * 1000), from_start_once(std::make_shared<std::atomic<int>>(0)), "completed"},
      // a stale partial file longer than the file is now: its range is answered 416
      {"stale", origin_bytes(0, 200 * 1000), origin_file(kShort, {.cut_after = 5000}), "completed"},
      // ranges ignored, every reply broken 5000 bytes from the start
      {"ignored", origin_bytes(0, 60 * 1000), origin_file(kShort, {.ranges = false, .cut_after = 5000}), "failed"},
  };
  for (const auto& c : cases) {
    const std::string title = "Resume " + c.name;
    const auto file = folder() / "Movies" / title / (title + ".mp4");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(partial_path(file), std::ios::binary) << c.partial;
    origin.route("/" + c.name + ".mp4", c.handler);
    const std::string id = start(request(origin.url("/" + c.name + ".mp4"), title, c.name));
    const auto ended = wait_end(id, 120s);
    ASSERT_TRUE(ended) << c.name << ": " << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(ended->status(), c.status) << c.name << ": " << ended->payload.dump();
    if (ended->status() != c.status) continue;
    if (c.status == "completed") {
      EXPECT_EQ(sha256_of_file(file), sha256_of_origin(kShort)) << c.name;
    } else {
      EXPECT_TRUE(ended->payload["error"].get<std::string>().starts_with("Chunk decode failed after 8 retries: "))
          << c.name << ": " << ended->payload.dump();
      EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
  }
}

TEST_F(Direct, ErrorStatusFails) {
  origin.route("/gone.mp4", rh::test::respond(404, "no"));
  const std::string id = start(request(origin.url("/gone.mp4")));
  auto failed = wait_status(id, "failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload, Json({{"error", "Server returned error status: 404 Not Found"}, {"id", id}, {"status", "failed"}}));
  EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "failed"}));
  ASSERT_TRUE(wait_idle(id));
  const auto r = row(id);
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.error_message, "Server returned error status: 404 Not Found");
}

TEST_F(Direct, StalledAndBrokenBodiesReconnectWithARange) {
  // First a body that stops after 5000 bytes (past the checked beginning, so they are kept)
  // and stays silent, then one dropped after 7000 bytes, then the whole file.
  const Handler first = [](Exchange& ex) -> boost::asio::awaitable<void> {
    co_await ex.start(200, ServerHeaders{}, kSize);
    const std::string head = origin_bytes(0, 5000);
    co_await ex.write(head);
    co_await ex.until_peer_closes();
  };
  const Handler second = [](Exchange& ex) -> boost::asio::awaitable<void> {
    ServerHeaders headers{{"Content-Range", "bytes 5000-" + std::to_string(kSize - 1) + "/" + std::to_string(kSize)}};
    co_await ex.start(206, std::move(headers), kSize - 5000);
    const std::string piece = origin_bytes(5000, 2000);
    co_await ex.write(piece);
    ex.drop();
  };
  const Handler whole = origin_file(kSize);
  auto step = std::make_shared<std::atomic<int>>(0);
  origin.route("/v.mp4", [step, first, second, whole](Exchange& ex) -> boost::asio::awaitable<void> {
    const int n = step->fetch_add(1);
    if (n == 0) {
      co_await first(ex);
    } else if (n == 1) {
      co_await second(ex);
    } else {
      co_await whole(ex);
    }
  });
  // A piece limit shorter than the product's, so that the silence counts as a stall soon, and
  // long enough that a loaded machine's pauses between real pieces never do.
  manager = std::make_shared<DownloadManager>(app, db, make_download_client(runtime), [] {
    DownloadTimings s = fast_timings();
    s.piece_limit = 5s;
    return s;
  }());
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  const auto file = folder() / "Movies" / "Film" / "Film.mp4";
  EXPECT_EQ(sha256_of_file(file), sha256_of_origin(kSize));
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].header("range"));
  EXPECT_EQ(requests[1].header("range"), "bytes=5000-");
  EXPECT_EQ(requests[2].header("range"), "bytes=7000-");
}

TEST_F(Direct, NoStatusLineInTimeCountsAsAConnectionFailure) {
  manager = std::make_shared<DownloadManager>(app, db, make_download_client(runtime), [] {
    DownloadTimings s = fast_timings();
    s.answer_limit = 5s;  // long enough for a loaded machine's real answers
    return s;
  }());
  auto counter = std::make_shared<std::atomic<int>>(0);
  origin.route("/v.mp4", first_requests(counter, 2, silent(), origin_file(kSize)));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(counter->load(), 3);
  EXPECT_EQ(sha256_of_file(folder() / "Movies" / "Film" / "Film.mp4"), sha256_of_origin(kSize));
}

TEST_F(Direct, ConnectionFailuresEndTheDownloadAfterEightRetries) {
  // Nothing listens on a port just freed.
  std::uint16_t port = 0;
  {
    rh::test::HttpTestServer closed;
    port = closed.port();
  }
  const std::string id = start(request("http://127.0.0.1:" + std::to_string(port) + "/v.mp4"));
  auto failed = wait_status(id, "failed");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->payload["error"].get<std::string>().starts_with("Network request failed after 8 retries: "))
      << failed->payload.dump();
}

TEST_F(Direct, OnlyHttpAndHttpsAreFetchedRedirectsIncluded) {
  origin.route("/away", rh::test::redirect("file:///etc/passwd"));
  const std::string local = start(request("file:///etc/passwd", "Local", "local"));
  auto failed = wait_status(local, "failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["error"], "Unsupported address: only http and https addresses can be downloaded");

  const std::string away = start(request(origin.url("/away"), "Away", "away"));
  ASSERT_TRUE(wait_status(away, "failed"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "Movies" / "Away" / "Away.mp4"));
}

// Addresses with spaces, quotes and non-ASCII letters, as pages write them, reach the origin as
// the URL standard serialises them, and the file completes byte for byte.
TEST_F(Direct, AddressesAsTheWebWritesThemComplete) {
  struct Case {
    std::string written;  // path and query as given to the download
    std::string target;   // as the origin must receive it
  };
  const std::vector<Case> cases = {
      {"/my films/a b.mp4?name=a b", "/my%20films/a%20b.mp4?name=a%20b"},
      {"/caf\xC3\xA9/\xC3\xBC" "ber \"1\".mp4", "/caf%C3%A9/%C3%BCber%20%221%22.mp4"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = cases[i].target.substr(0, cases[i].target.find('?'));
    origin.route(path, origin_file(kSize));
    const std::string title = "Web " + std::to_string(i);
    const std::string id = start(request(origin.url(cases[i].written), title, "web" + std::to_string(i)));
    ASSERT_TRUE(wait_status(id, "completed")) << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(sha256_of_file(folder() / "Movies" / title / (title + ".mp4")), sha256_of_origin(kSize));
    bool seen = false;
    for (const auto& r : origin.requests()) seen = seen || r.target == cases[i].target;
    EXPECT_TRUE(seen) << cases[i].target;
  }

  // An address past the bound fails at once, without a request.
  const std::string long_id = start(request(origin.url("/" + std::string(17'000, 'x')), "Long", "long"));
  auto failed = wait_status(long_id, "failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["error"], "Invalid download address: the address is longer than 16384 bytes");
  for (const auto& r : origin.requests()) EXPECT_LT(r.target.size(), 1000u);
}

TEST_F(Direct, HeadersAreSentAndUnknownLengthsComplete) {
  origin.route("/v.mp4", origin_file(kSize, {.chunked = true}));
  DownloadRequest r = request(origin.url("/v.mp4"));
  r.headers = HeaderMap{{"Referer", "http://site/page"}, {"Bad Header", "x"}, {"X-Line", "a\r\nInjected: 1"}};
  const std::string id = start(r);
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(folder() / "Movies" / "Film" / "Film.mp4"), sha256_of_origin(kSize));
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("referer"), "http://site/page");
  EXPECT_FALSE(requests[0].header("injected"));
  EXPECT_FALSE(requests[0].header("x-line"));
  EXPECT_EQ(requests[0].header("user-agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
            "Safari/537.36");
  for (const auto& e : events_of(id)) {
    if (e.name != "download-progress") continue;
    EXPECT_EQ(e.payload["total_bytes"], 0);
    EXPECT_EQ(e.payload["progress_pct"], 0.0);
    EXPECT_EQ(e.payload["eta_seconds"], 0);
  }
  EXPECT_EQ(row(id).headers_json, R"({"Bad Header":"x","Referer":"http://site/page","X-Line":"a\r\nInjected: 1"})");
}

// A download's reading, writing and row updates run on the runtime's background lanes: it
// completes while every worker of the runtime (which the stream proxy and the commands share)
// is held by something else.
TEST_F(Direct, CompletesWhileEveryWorkerOfTheRuntimeIsBusy) {
  origin.route("/v.mp4", origin_file(kSize, {.piece = 64 * 1024, .pause = 1ms}));
  const std::string id = start(request(origin.url("/v.mp4")));
  rh::test::BusyWorkers busy(runtime);
  auto done = wait_status(id, "completed", 1, 20s);
  busy.release();
  ASSERT_TRUE(done) << testing::PrintToString(statuses_of(id));
  EXPECT_EQ(sha256_of_file(folder() / "Movies" / "Film" / "Film.mp4"), sha256_of_origin(kSize));
  EXPECT_EQ(row(id).status, "completed");
}

// Every thread a download runs through (the client's transfer thread, the task's lane and its
// disk lane) is scheduled like the rest of the program. A nicer thread gets a fraction of a
// processor on a busy machine and waits long for each hand-off, so a download chained through
// several of them fell far behind a plain `curl -o` beside other work.
TEST_F(Direct, RunsOnThreadsAtTheProgramsPriority) {
  origin.route("/v.mp4", origin_file(kSize));
  const std::string id = start(request(origin.url("/v.mp4")));
  ASSERT_TRUE(wait_status(id, "completed"));
  const int own = ::getpriority(PRIO_PROCESS, 0);  // this thread's: the program's
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;  // the thread ended meanwhile
    // After the name: state, then fields 4 to 18; the niceness is field 19.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
    }
    ++threads;
    EXPECT_EQ(std::stoi(field), own) << "thread " << stat.substr(0, name_end + 1);
  }
  EXPECT_GT(threads, 3);
}

}  // namespace
}  // namespace rh::downloads::test
