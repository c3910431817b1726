// The download commands in the real program (headless bridge mode): argument reading, answers
// and the listing; and durability: the program killed with SIGKILL at random moments during a
// direct and an HLS download, restarted and resumed, ends with the origin's bytes every time.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "origin.hpp"
#include "support/shell_bridge_process.hpp"

namespace rh::downloads::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using rh::test::BridgeProcess;
using rh::test::program_binary;

Json request_json(const std::string& url, const std::string& folder, const std::string& title = "Film") {
  return Json{{"parent_id", "tt01"}, {"url", url},           {"source_api", "Sample"},
              {"media_title", title}, {"tv_type", "Movie"}, {"custom_download_path", folder}};
}

std::string start_body(const Json& request) { return Json{{"request", request}}.dump(); }

TEST(DownloadCommands, ArgumentsAnswersAndListing) {
  BridgeProcess app({program_binary(), "--bridge"});
  EXPECT_EQ(app.invoke("get_downloads"), Json::parse(R"({"ok":true,"value":[]})"));

  auto missing = app.invoke("start_download", R"({"request":{"source_api":"S","media_title":"T","tv_type":"Movie"}})");
  EXPECT_EQ(missing["error"], "invalid args `request` for command `start_download`: missing field `parent_id`");
  Json big = request_json("http://127.0.0.1:1/v.mp4", "/tmp");
  big["season_num"] = 3000000000LL;
  auto too_big = app.invoke("start_download", start_body(big));
  ASSERT_FALSE(too_big["ok"]);
  EXPECT_TRUE(too_big["error"].get<std::string>().starts_with(
      "invalid args `request` for command `start_download`: invalid value"))
      << too_big.dump();
  Json numeric = request_json("http://127.0.0.1:1/v.mp4", "/tmp");
  numeric["headers"] = {{"X-N", 5}};
  EXPECT_FALSE(app.invoke("start_download", start_body(numeric))["ok"]);
  EXPECT_FALSE(app.invoke("start_download", R"({"request":"x"})")["ok"]);

  auto unknown = app.invoke("resume_download", R"({"id":"nope"})");
  EXPECT_EQ(unknown["error"], "Download with id nope not found");
  EXPECT_EQ(app.invoke("cancel_download", R"({"id":"nope"})"), Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(app.invoke("pause_download", R"({"id":"nope"})"), Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(app.invoke("delete_downloads_batch", R"({"ids":[]})"), Json::parse(R"({"ok":true,"value":null})"));

  // A started download (to an address nothing answers) is listed with its request fields.
  const std::string folder = app.home().path() + "/Media";
  Json r = request_json("http://127.0.0.1:1/v.mkv", folder, "A: B?");
  r["quality"] = "ignored";
  r["episode_num"] = 3;
  r["tv_type"] = "Cartoon";
  auto started = app.invoke("start_download", start_body(r));
  ASSERT_TRUE(started["ok"]) << started.dump();
  EXPECT_EQ(started["value"], "tt01_s0_e_3");
  auto listed = app.invoke("get_downloads");
  ASSERT_EQ(listed["value"].size(), 1u);
  const Json& info = listed["value"][0];
  EXPECT_EQ(info["media_title"], "A: B?");
  EXPECT_EQ(info["episode_num"], 3);
  EXPECT_EQ(info["file_path"], folder + "/Series/A_ B_/Season 1/A_ B_ - S01E03 - Episode 3.mkv");
  EXPECT_EQ(app.invoke("delete_download", R"({"id":"tt01_s0_e_3","deleteFile":null})")["ok"], true);
  EXPECT_EQ(app.invoke("get_downloads")["value"], Json::array());
}

// The download check in the whole program: a page and a coded body fail with their reasons and
// leave no file and no folder; MPEG-1 Layer I audio, whose frames begin with the bytes of a
// UTF-16 mark, completes byte for byte.
TEST(DownloadCommands, WhatIsNotMediaLeavesNothingAndAudioCompletes) {
  rh::test::HttpTestServer origin;
  std::string audio;
  for (int i = 0; i < 300; ++i) audio += std::string("\xFF\xFE\x20\x3C\x89\x42", 6) + std::string(62, '\0');
  origin.route("/page.mp4", rh::test::respond(200, "\xFF\xFE <html><body>Sign in</body></html>", {{"Content-Type", "video/mp4"}}));
  origin.route("/coded.mp4", rh::test::respond(200, origin_bytes(0, 9000), {{"Content-Encoding", "gzip;q=1.0"}}));
  origin.route("/audio.mp4", rh::test::respond(200, audio, {{"Content-Type", "audio/mpeg"}}));
  BridgeProcess app({program_binary(), "--bridge"});
  const std::string folder = app.home().path() + "/Media";
  struct Case {
    std::string title;
    std::string path;
    std::string status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Page", "/page.mp4", "failed", "Not a media file: the address serves a web page or other markup"},
      {"Coded", "/coded.mp4", "failed",
       "Not a media file: the server sent it gzip-encoded, which was not asked for and is not undone"},
      {"Audio", "/audio.mp4", "completed", ""},
  };
  for (const auto& c : cases) {
    auto started = app.invoke("start_download", start_body(request_json(origin.url(c.path), folder, c.title)));
    ASSERT_TRUE(started["ok"]) << started.dump();
    const std::string id = started["value"];
    Json info;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      const Json listed = app.invoke("get_downloads");
      for (const auto& row : listed["value"])
        if (row["id"] == id) info = row;
      if (info["status"] == "failed" || info["status"] == "completed") break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(info["status"], c.status) << c.title << ": " << info.dump();
    const std::filesystem::path file = info["file_path"].get<std::string>();
    if (c.status == "completed") {
      EXPECT_EQ(sha256_of_file(file), sha256_hex(audio));
    } else {
      EXPECT_EQ(info["error_message"], c.error) << info.dump();
      EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << c.title;
    }
  }
  // The first start made the layout's "Movies" folder; the audio's folder holds its file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/Movies"), std::filesystem::directory_iterator()), 1);
}

// ---- durability ----

// Children of programs killed here (the extension engine the program starts) are handed to
// this process, which ends them.
void end_orphans() {
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("PPid:") && line.substr(line.find_first_not_of(" \t", 5)) == self) {
        const pid_t pid = std::stoi(name);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }
}

class Durability : public ::testing::Test {
 protected:
  void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override { end_orphans(); }

  std::unique_ptr<BridgeProcess> launch() {
    return std::make_unique<BridgeProcess>(
        std::vector<std::string>{program_binary(), "--bridge"},
        std::map<std::string, std::optional<std::string>>{{"HOME", home.path()}, {"XDG_DATA_HOME", home.path() + "/data"}});
  }

  // Starts the downloads, then kills the program at random moments, `rounds` times, resuming
  // them after each restart; then lets them finish. Returns the finished files' paths.
  std::vector<std::string> kill_and_resume(const std::vector<Json>& requests, int rounds) {
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> ids;
    for (int round = 0; round <= rounds; ++round) {
      const std::vector<std::size_t> asked_before = times_asked(requests);
      auto app = launch();
      for (std::size_t i = 0; i < requests.size(); ++i) {
        Json answer = round == 0 ? app->invoke("start_download", start_body(requests[i]))
                                 : app->invoke("resume_download", Json{{"id", ids[i]}}.dump());
        EXPECT_TRUE(answer["ok"]) << answer.dump();
        if (round == 0) ids.push_back(answer["value"]);
      }
      if (round == rounds) return wait_completed(*app, ids);
      // Each kill lands in a transfer: once every download of this run has reached the origin,
      // at a random moment of it.
      wait_requested(requests, asked_before);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 300)(random)));
      app->child().signal(SIGKILL);
      app->child().wait();
      end_orphans();
    }
    return {};
  }

  // How many times the origin was asked for each request's address so far.
  std::vector<std::size_t> times_asked(const std::vector<Json>& requests) const {
    const auto seen = origin.requests();
    std::vector<std::size_t> out;
    for (const Json& r : requests) {
      const std::string url = r["url"];
      out.push_back(static_cast<std::size_t>(std::count_if(
          seen.begin(), seen.end(), [&](const rh::test::ServerRequest& q) { return url.ends_with(q.target); })));
    }
    return out;
  }

  // Waits until the origin was asked for every request's address once more than `before`
  // counted, or 60 s have passed (a download that has completed asks for nothing).
  void wait_requested(const std::vector<Json>& requests, const std::vector<std::size_t>& before) const {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      const auto now = times_asked(requests);
      bool all = true;
      for (std::size_t i = 0; i < now.size(); ++i) all = all && now[i] > before[i];
      if (all) return;
      std::this_thread::sleep_for(2ms);
    }
  }

  std::vector<std::string> wait_completed(BridgeProcess& app, const std::vector<std::string>& ids) {
    const auto until = std::chrono::steady_clock::now() + 240s;
    Json listed;
    while (std::chrono::steady_clock::now() < until) {
      listed = app.invoke("get_downloads");
      std::vector<std::string> files;
      for (const auto& id : ids) {
        for (const auto& info : listed["value"]) {
          if (info["id"] != id) continue;
          if (info["status"] == "failed") {
            ADD_FAILURE() << info.dump();
            return {};
          }
          if (info["status"] == "completed") files.push_back(info["file_path"]);
        }
      }
      if (files.size() == ids.size()) return files;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the downloads did not complete: " << listed.dump();
    return {};
  }

  rh::test::TempDir home;
  rh::test::HttpTestServer origin;
};

// One direct download and one HLS download run side by side while the program is killed ten
// times.
TEST_F(Durability, KilledDuringDirectAndHlsDownloads) {
  // About 20 MB/s: a run writes its first batch (1 MiB) within about 50 ms, and ten runs of at
  // most 300 ms each cannot finish the file.
  constexpr std::uint64_t kSize = 96ull << 20;
  origin.route("/v.mp4", origin_file(kSize, {.piece = 64 * 1024, .pause = 3ms}));
  const HlsStream stream = make_hls_stream(std::filesystem::path(home.path()) / "origin", 60);
  serve_hls(origin, stream, "hls", {.piece = 1024, .pause = 6ms});

  const std::string folder = home.path() + "/Media";
  Json film = request_json(origin.url("/v.mp4"), folder, "Film");
  Json show = request_json(origin.url("/hls/index.m3u8"), folder, "Show");
  show["parent_id"] = "tt02";
  const auto files = kill_and_resume({film, show}, 10);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(sha256_of_file(files[0]), sha256_of_origin(kSize));
  EXPECT_EQ(sha256_of_file(files[1]), stream.sha256);

  // The kills landed mid-transfer: the file came in several ranged pieces, and the stream's
  // playlist was read by every run.
  std::size_t ranged = 0;
  std::size_t playlists = 0;
  for (const auto& r : origin.requests()) {
    ranged += r.header("range") ? 1 : 0;
    playlists += r.path == "/hls/index.m3u8" ? 1 : 0;
  }
  EXPECT_GE(ranged, 3u);
  EXPECT_EQ(playlists, 11u);
}

}  // namespace
}  // namespace rh::downloads::test
