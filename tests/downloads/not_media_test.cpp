// A direct download saves media only: a reply that is a DASH manifest, an HLS playlist or a web
// page fails with its reason and leaves no file, whatever the address looks like and whatever
// content type it comes with; media of any kind, and bodies that merely start with text, still
// download byte for byte.

#include <fstream>

#include "download_fixture.hpp"

namespace rh::downloads::test {
namespace {

using NotMedia = DownloadTest;

// A DASH manifest like the ones providers link to.
const std::string kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- made by a packager -->
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1M0S" minBufferTime="PT2S">
  <Period>
    <AdaptationSet mimeType="video/mp4">
      <Representation id="v1" bandwidth="800000" width="640" height="360">
        <SegmentTemplate media="v1-$Number$.m4s" initialization="v1-init.mp4" duration="4" startNumber="1"/>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>
)";

const std::string kPlaylist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nseg0.ts\n#EXT-X-ENDLIST\n";

std::filesystem::path film(const std::filesystem::path& folder, const std::string& title) {
  return folder / "Movies" / title / (title + ".mp4");
}

// `body` in pieces of `piece` bytes, without a length, as a slow origin streams it.
Handler in_pieces(std::string body, std::string type, std::size_t piece) {
  return [body, type, piece](Exchange& ex) -> boost::asio::awaitable<void> {
    ServerHeaders headers{{"Content-Type", type}};  // named: g++ 12 and temporaries in co_await
    co_await ex.start(200, std::move(headers), std::nullopt);
    for (std::size_t at = 0; at < body.size(); at += piece) {
      const std::string_view part = std::string_view(body).substr(at, piece);
      co_await ex.write(part);
    }
  };
}

TEST_F(NotMedia, ManifestsPlaylistsAndPagesFailWithTheirReasonAndLeaveNoFile) {
  const std::string dash = "Not a media file: the address serves a DASH manifest, which cannot be downloaded";
  const std::string hls = "Not a media file: the address serves an HLS playlist";
  const std::string page = "Not a media file: the address serves a web page";
  struct Case {
    std::string path;  // where the origin serves it
    Handler handler;
    std::string error;
    bool stale_partial = false;  // a partial file of an earlier run is there (the origin has no ranges)
  };
  // Well past the bytes looked at, so the reply is judged while it is still arriving.
  const std::string long_manifest = kManifest.substr(0, kManifest.find("</Period>")) +
                                    std::string(300 * 1024, ' ') + kManifest.substr(kManifest.find("</Period>"));
  const std::vector<Case> cases = {
      {"/lanterns/manifest.mpd", rh::test::respond(200, kManifest, {{"Content-Type", "application/dash+xml"}}), dash},
      {"/stream/lanterns", rh::test::respond(200, kManifest, {{"Content-Type", "application/octet-stream"}}), dash},
      {"/film.mp4", rh::test::respond(200, "\xEF\xBB\xBF\r\n" + kManifest, {{"Content-Type", "text/plain"}}), dash, true},
      {"/stream/long", in_pieces(long_manifest, "video/mp4", 700), dash},
      {"/play", rh::test::respond(200, kPlaylist, {{"Content-Type", "application/octet-stream"}}), hls},
      // The type alone says so, whatever the body starts with.
      {"/list", rh::test::respond(200, kPlaylist.substr(8), {{"Content-Type", "application/x-mpegURL; charset=utf-8"}}), hls},
      {"/watch.mp4", rh::test::respond(200, "<!DOCTYPE html>\n<html><body>Sign in</body></html>", {{"Content-Type", "video/mp4"}}), page},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    origin.route(c.path, c.handler);
    const std::string title = "Case " + std::to_string(i);
    const auto file = film(folder(), title);
    if (c.stale_partial) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(partial_path(file), std::ios::binary) << std::string(5000, 'x');
    }
    const std::string id = start(request(origin.url(c.path), title, "case" + std::to_string(i)));
    const auto failed = wait_status(id, "failed");
    ASSERT_TRUE(failed) << c.path << ": " << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(failed->payload, Json({{"error", c.error}, {"id", id}, {"status", "failed"}})) << c.path;
    EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "failed"})) << c.path;
    ASSERT_TRUE(wait_idle(id));
    const auto r = row(id);
    EXPECT_EQ(r.status, "failed") << c.path;
    EXPECT_EQ(r.error_message, c.error) << c.path;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.path;
    EXPECT_FALSE(std::filesystem::exists(partial_path(file))) << c.path;
  }
}

TEST_F(NotMedia, MediaAndBodiesThatOnlyStartWithTextStillDownload) {
  const std::filesystem::path hls_folder = std::filesystem::path(dir.path()) / "hls";
  const HlsStream stream = make_hls_stream(hls_folder, 1);
  struct Case {
    std::string path;
    Handler handler;
    std::string bytes;  // what the finished file holds
  };
  std::ifstream in(hls_folder / stream.segment_names.at(0), std::ios::binary);
  const std::string segment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text_head = "segment 0 of a file\n" + origin_bytes(0, 20000);
  const std::vector<Case> cases = {
      // An MPEG-TS file under an address without an ending.
      {"/stream/ts", rh::test::respond(200, segment, {{"Content-Type", "application/octet-stream"}}), segment},
      // Shorter than the bytes looked at.
      {"/short.mp4", rh::test::respond(200, origin_bytes(0, 100), {{"Content-Type", "video/mp4"}}), origin_bytes(0, 100)},
      {"/text.mp4", in_pieces(text_head, "text/plain", 300), text_head},
      // Markup of another kind.
      {"/x.mp4", rh::test::respond(200, "<?xml version=\"1.0\"?><svg/>", {{"Content-Type", "image/svg+xml"}}),
       "<?xml version=\"1.0\"?><svg/>"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    origin.route(cases[i].path, cases[i].handler);
    const std::string title = "Media " + std::to_string(i);
    const std::string id = start(request(origin.url(cases[i].path), title, "media" + std::to_string(i)));
    ASSERT_TRUE(wait_status(id, "completed")) << cases[i].path << ": " << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(sha256_of_file(film(folder(), title)), sha256_hex(cases[i].bytes)) << cases[i].path;
    EXPECT_EQ(row(id).downloaded_bytes, cases[i].bytes.size()) << cases[i].path;
  }

  // A large file arriving in pieces smaller than the bytes looked at.
  constexpr std::uint64_t kSize = 2 * 1024 * 1024 + 5;
  origin.route("/v.mp4", origin_file(kSize, {.piece = 1000}));
  const std::string id = start(request(origin.url("/v.mp4"), "Large", "large"));
  ASSERT_TRUE(wait_status(id, "completed"));
  EXPECT_EQ(sha256_of_file(film(folder(), "Large")), sha256_of_origin(kSize));
}

}  // namespace
}  // namespace rh::downloads::test
