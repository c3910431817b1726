// A direct download saves media only: a reply that is a DASH manifest, an HLS playlist, a web
// page or other markup, or a body in a coding that changes its bytes, fails with its reason and
// leaves no file, whatever the address looks like, whatever content type it comes with, however
// its bytes arrive and wherever its first answer breaks; media of any kind, also with a coding
// token that changes nothing, and bodies that merely start with text, still download byte for
// byte, also when their first answer breaks.

#include <zlib.h>

#include <fstream>

#include "download_fixture.hpp"
#include "downloads/media_check.hpp"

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

// `ascii` in UTF-16 of the given order, after its byte order mark.
std::string utf16(std::string_view ascii, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

std::string gzipped(std::string_view data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);  // 16: gzip
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Serves `content` (with byte ranges) after a first answer that breaks after `cut` bytes.
Handler first_answer_breaks(std::string content, std::uint64_t cut, FileOptions options = {}) {
  FileOptions breaking = options;
  breaking.cut_after = cut;
  return first_requests(std::make_shared<std::atomic<int>>(0), 1, content_file(content, breaking),
                        content_file(content, options));
}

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

// A whole reply written as it stands, header lines included (a folded line, say), then the
// connection closed.
Handler raw_reply(std::string header_lines, std::string body) {
  return [header_lines, body](Exchange& ex) -> boost::asio::awaitable<void> {
    const std::string reply = "HTTP/1.1 200 OK\r\n" + header_lines + "Content-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    co_await ex.write(reply);
    ex.drop();
  };
}

// MPEG-1 Layer I audio, 64 kbit/s, 44.1 kHz, stereo, with CRC, copyright and original set:
// `frames` frames of silence of 68 bytes, each starting FF FE 20 3C. The CRC (89 42) covers the
// header's last two bytes and the bit allocation (all zeros); ffmpeg decodes it as mp1.
std::string mpeg1_layer1_audio(int frames) {
  std::string frame = std::string("\xFF\xFE\x20\x3C\x89\x42", 6) + std::string(62, '\0');
  std::string out;
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

TEST_F(NotMedia, ManifestsPlaylistsAndPagesFailWithTheirReasonAndLeaveNoFile) {
  const std::string dash = "Not a media file: the address serves a DASH manifest, which cannot be downloaded";
  const std::string hls = "Not a media file: the address serves an HLS playlist";
  const std::string markup = "Not a media file: the address serves a web page or other markup";
  const std::string gzip = "Not a media file: the server sent it gzip-encoded, which was not asked for and is not undone";
  struct Case {
    std::string path;  // where the origin serves it
    Handler handler;
    std::string error;
    bool stale_partial = false;  // a partial file of an earlier run is there (the origin has no ranges)
  };
  // Well past the bytes looked at, so the reply is judged while it is still arriving.
  const std::string long_manifest = kManifest.substr(0, kManifest.find("</Period>")) +
                                    std::string(300 * 1024, ' ') + kManifest.substr(kManifest.find("</Period>"));
  auto as_video = [](std::string body) { return rh::test::respond(200, body, {{"Content-Type", "video/mp4"}}); };
  const std::string subset = "<?xml version=\"1.0\"?>\n<!DOCTYPE MPD [ <!ENTITY more \"a > b\"> ]>\n" +
                             kManifest.substr(kManifest.find("<MPD"));
  const std::string media = origin_bytes(0, 50000);
  const std::string gz = gzipped(media);
  const FileOptions gzip_reply{.content_type = "video/mp4", .headers = {{"Content-Encoding", "gzip"}}};
  const std::string br = "Not a media file: the server sent it br-encoded, which was not asked for and is not undone";
  auto coded = [&gz](std::string coding) {
    return content_file(gz, {.content_type = "video/mp4", .headers = {{"Content-Encoding", std::move(coding)}}});
  };
  // The coding sent on two lines, the first of which says nothing changed.
  const FileOptions gzip_second_line{.content_type = "video/mp4",
                                     .headers = {{"Content-Encoding", "identity"}, {"Content-Encoding", "gzip"}}};
  // A comment that ends past the bytes looked at, before a manifest: the reason is the same
  // whether the whole reply comes at once (the manifest's root in the same read as the first
  // bytes) or in small pieces.
  const std::string preamble = "<!--" + std::string(4200, '-') + "-->\n" + kManifest;
  const std::vector<Case> cases = {
      {"/lanterns/manifest.mpd", rh::test::respond(200, kManifest, {{"Content-Type", "application/dash+xml"}}), dash},
      {"/stream/lanterns", rh::test::respond(200, kManifest, {{"Content-Type", "application/octet-stream"}}), dash},
      {"/film.mp4", rh::test::respond(200, "\xEF\xBB\xBF\r\n" + kManifest, {{"Content-Type", "text/plain"}}), dash, true},
      {"/stream/long", in_pieces(long_manifest, "video/mp4", 700), dash},
      {"/play", rh::test::respond(200, kPlaylist, {{"Content-Type", "application/octet-stream"}}), hls},
      // The type alone says so, whatever the body starts with.
      {"/list", rh::test::respond(200, kPlaylist.substr(8), {{"Content-Type", "application/x-mpegURL; charset=utf-8"}}), hls},
      {"/watch.mp4", rh::test::respond(200, "<!DOCTYPE html>\n<html><body>Sign in</body></html>", {{"Content-Type", "video/mp4"}}), markup},
      // A first answer that breaks before the manifest's root: the beginning is never kept, so
      // the resumed rest cannot slip past the check.
      {"/cut30.mp4", first_answer_breaks(kManifest, 30), dash},
      {"/cut70.mp4", first_answer_breaks(kManifest, 70), dash},
      // Pages that start without a doctype or <html>, and markup of any other kind.
      {"/p1.mp4", as_video("<head><title>Watch</title></head><body>x</body>"), markup},
      {"/p2.mp4", as_video("<meta charset=\"utf-8\"><title>Just a moment...</title>"), markup},
      {"/p3.mp4", as_video("<script>location.href='/login'</script>"), markup},
      {"/p4.mp4", as_video("<body>Not found</body>"), markup},
      {"/p5.mp4", as_video("<br />\n<b>Fatal error</b>:  Uncaught Error in /var/www/get.php on line 3<br />"), markup},
      {"/x.mp4", rh::test::respond(200, "<?xml version=\"1.0\"?><svg/>", {{"Content-Type", "image/svg+xml"}}), markup},
      // Byte order marks and blank space in any order, UTF-16 read as such.
      {"/le.mp4", as_video(utf16(kManifest, true)), dash},
      {"/be.mp4", as_video(utf16("\r\n" + kManifest, false)), dash},
      {"/bom.mp4", as_video("\r\n\xEF\xBB\xBF" + kPlaylist), hls},
      {"/blank.mp4", as_video("\xEF\xBB\xBF \r\n\t\n"), "Not a media file: the address serves blank text"},
      // A doctype whose internal subset holds ">", and a preamble longer than the bytes looked
      // at, arriving in small pieces.
      {"/subset.mp4", as_video(subset), dash},
      {"/preamble.mp4", in_pieces("<!--" + std::string(300 * 1024, '-') + "-->\n" + kManifest, "video/mp4", 700), markup},
      {"/preamble-whole.mp4", as_video(preamble), markup},
      {"/preamble-pieces.mp4", in_pieces(preamble, "video/mp4", 700), markup},
      // Pages whose bytes 4 to 7 spell an MP4 box name, and a UTF-16 mark before UTF-8 markup.
      {"/skip.mp4", as_video("<!--skip to content--><html><body>Sign in</body></html>"), markup},
      {"/free.mp4", as_video("<!--free trial banner--><html><body>Sign in</body></html>"), markup},
      {"/mark.mp4", as_video("\xFF\xFE<html><body>Sign in</body></html>"), markup},
      // The mark, a blank and "<": the first bytes of an MPEG-1 Layer I frame, but no frame follows.
      {"/mark-blank.mp4", as_video("\xFF\xFE <html><body>" + std::string(200, 'x') + "</body></html>"), markup},
      // A coding the request did not ask for and the download does not undo: the bytes are
      // not the file, whether the reply starts it or continues a file broken off.
      {"/gz.mp4", content_file(gz, gzip_reply), gzip},
      {"/gz-second-line.mp4", content_file(gz, gzip_second_line), gzip},
      // Codings as servers write them: with parameters, quoted, with blanks, or folded onto a
      // second line (which arrives joined to the first with a blank).
      {"/gz-q.mp4", coded("gzip;q=1.0"), gzip},
      {"/gz-semicolon.mp4", coded("gzip;"), gzip},
      {"/gz-quoted.mp4", coded("\"GZIP\""), gzip},
      {"/br-q.mp4", coded("identity, br ; q=0.5"), br},
      {"/gz-folded.mp4", raw_reply("Content-Type: video/mp4\r\nContent-Encoding: identity\r\n gzip\r\n", gz), gzip},
      {"/gz-resumed.mp4",
       first_requests(std::make_shared<std::atomic<int>>(0), 1, content_file(media, {.cut_after = 9000}),
                      content_file(gz, gzip_reply)),
       gzip},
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
    const auto ended = wait_end(id);
    ASSERT_TRUE(ended) << c.path << ": " << testing::PrintToString(statuses_of(id));
    EXPECT_EQ(ended->payload, Json({{"error", c.error}, {"id", id}, {"status", "failed"}})) << c.path;
    EXPECT_EQ(statuses_of(id), (std::vector<std::string>{"downloading", "failed"})) << c.path;
    ASSERT_TRUE(wait_idle(id));
    const auto r = row(id);
    EXPECT_EQ(r.status, "failed") << c.path;
    EXPECT_EQ(r.error_message, c.error) << c.path;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.path;
    EXPECT_FALSE(std::filesystem::exists(partial_path(file))) << c.path;
    // The title's folder, made by the start, goes with it (a stale partial file's was there before).
    if (!c.stale_partial) {
      EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << c.path;
    }
  }
}

// The folders a refused download made go with it, the layout's folders above the title's too;
// a folder that holds anything else stays.
TEST_F(NotMedia, ARefusedDownloadLeavesNoFolderItMade) {
  origin.route("/page.mp4", rh::test::respond(200, "<html><body>Sign in</body></html>", {{"Content-Type", "video/mp4"}}));
  auto episode = [this](int number) {
    DownloadRequest r = request(origin.url("/page.mp4"), "Show", "show-e" + std::to_string(number));
    r.tv_type = "TVSeries";
    r.season_num = 2;
    r.episode_num = number;
    return r;
  };
  const std::string first = start(episode(1));
  ASSERT_TRUE(wait_status(first, "failed")) << testing::PrintToString(statuses_of(first));
  ASSERT_TRUE(wait_idle(first));
  EXPECT_FALSE(std::filesystem::exists(folder() / "Series"));
  EXPECT_TRUE(std::filesystem::is_directory(folder()));  // the download folder itself stays

  const auto season = folder() / "Series" / "Show" / "Season 2";
  std::filesystem::create_directories(season);
  std::ofstream(season / "Show - S02E01 - Episode 1.mp4") << "kept";
  const std::string second = start(episode(2));
  ASSERT_TRUE(wait_status(second, "failed")) << testing::PrintToString(statuses_of(second));
  ASSERT_TRUE(wait_idle(second));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(season), std::filesystem::directory_iterator()), 1);
}

// Media of every kind downloads byte for byte (mostly a guard that passed before the checks
// above existed; MPEG-1 Layer I audio was refused before its layout was known).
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
  // Containers whose first bytes are a number, which may be the bytes of "<" or a blank: an
  // M2TS stream (each transport packet after a 4-byte arrival time) and a QuickTime file whose
  // media data comes first.
  std::string m2ts;
  for (std::size_t at = 0; at + 188 <= segment.size(); at += 188) {
    m2ts += at == 0 ? std::string("<\x12\x34\x56") : origin_bytes(at, 4);
    m2ts += segment.substr(at, 188);
  }
  const std::string mdat_first = std::string("\x0A\x3C\x00\x10mdat", 8) + origin_bytes(0, 30000);
  const std::vector<Case> cases = {
      // An MPEG-TS file under an address without an ending.
      {"/stream/ts", rh::test::respond(200, segment, {{"Content-Type", "application/octet-stream"}}), segment},
      // Shorter than the bytes looked at.
      {"/short.mp4", rh::test::respond(200, origin_bytes(0, 100), {{"Content-Type", "video/mp4"}}), origin_bytes(0, 100)},
      {"/text.mp4", in_pieces(text_head, "text/plain", 300), text_head},
      {"/clip.m2ts", rh::test::respond(200, m2ts, {{"Content-Type", "video/MP2T"}}), m2ts},
      {"/old.mov", rh::test::respond(200, mdat_first, {{"Content-Type", "video/quicktime"}}), mdat_first},
      // MPEG-1 Layer I audio with CRC, whose frames begin with the bytes of a UTF-16 mark, a
      // blank and "<".
      {"/sound.mp1", rh::test::respond(200, mpeg1_layer1_audio(400), {{"Content-Type", "audio/mpeg"}}),
       mpeg1_layer1_audio(400)},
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

// A coding token that changes nothing (as stored objects are sent with) leaves the bytes as they
// are: the file downloads, and a partial file is continued by range, not started over.
TEST_F(NotMedia, CodingsThatChangeNothingDownloadByteForByte) {
  constexpr std::uint64_t kSize = 300 * 1000 + 7;
  const auto partial_of = [this](const std::string& title) { return partial_path(film(folder(), title)); };
  for (const std::string coding : {"binary", "utf-8"}) {
    const std::string path = "/" + coding + ".mp4";
    origin.route(path, origin_file(kSize, {.content_type = "video/mp4", .headers = {{"Content-Encoding", coding}}}));
    const std::string fresh = start(request(origin.url(path), "Fresh " + coding, "fresh-" + coding));
    ASSERT_TRUE(wait_status(fresh, "completed")) << coding << ": " << testing::PrintToString(statuses_of(fresh));
    EXPECT_EQ(sha256_of_file(film(folder(), "Fresh " + coding)), sha256_of_origin(kSize)) << coding;

    const std::string title = "Resumed " + coding;
    std::filesystem::create_directories(film(folder(), title).parent_path());
    std::ofstream(partial_of(title), std::ios::binary) << origin_bytes(0, 1000);
    const std::size_t before = origin.requests().size();
    const std::string resumed = start(request(origin.url(path), title, "resumed-" + coding));
    ASSERT_TRUE(wait_status(resumed, "completed")) << coding << ": " << testing::PrintToString(statuses_of(resumed));
    EXPECT_EQ(sha256_of_file(film(folder(), title)), sha256_of_origin(kSize)) << coding;
    const auto requests = origin.requests();
    ASSERT_EQ(requests.size(), before + 1) << coding;
    EXPECT_EQ(requests.back().header("range"), "bytes=1000-") << coding;
  }
}

// The beginning of a file that a break cut off is never kept: the download asks again from
// the start and checks again, and a media file then completes as the origin holds it.
TEST_F(NotMedia, AFirstAnswerThatBreaksBeforeTheCheckStartsOverFromZero) {
  const std::filesystem::path hls_folder = std::filesystem::path(dir.path()) / "hls";
  const HlsStream stream = make_hls_stream(hls_folder, 1);
  std::ifstream in(hls_folder / stream.segment_names.at(0), std::ios::binary);
  const std::string media((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(media.size(), kMediaCheckBytes);
  origin.route("/clip.mp4", first_answer_breaks(media, 30));
  const std::string id = start(request(origin.url("/clip.mp4"), "Clip", "clip"));
  ASSERT_TRUE(wait_status(id, "completed")) << testing::PrintToString(statuses_of(id));
  EXPECT_EQ(sha256_of_file(film(folder(), "Clip")), sha256_hex(media));
  EXPECT_EQ(row(id).downloaded_bytes, media.size());
  std::vector<std::optional<std::string>> ranges;
  for (const auto& r : origin.requests()) {
    if (r.path == "/clip.mp4") ranges.push_back(r.header("range"));
  }
  EXPECT_EQ(ranges, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

  // A server that always breaks before then never gets a byte kept, and its failures count
  // until the download gives up, leaving nothing in the partial file.
  FileOptions breaking;
  breaking.cut_after = 30;
  origin.route("/always.mp4", content_file(media, breaking));
  const std::string broken = start(request(origin.url("/always.mp4"), "Always", "always"));
  const auto failed = wait_status(broken, "failed");
  ASSERT_TRUE(failed) << testing::PrintToString(statuses_of(broken));
  EXPECT_TRUE(failed->payload["error"].get<std::string>().starts_with("Chunk decode failed after 8 retries: "))
      << failed->payload.dump();
  ASSERT_TRUE(wait_idle(broken));
  EXPECT_EQ(row(broken).downloaded_bytes, 0u);
  EXPECT_FALSE(std::filesystem::exists(film(folder(), "Always")));
  const auto partial = partial_path(film(folder(), "Always"));
  EXPECT_TRUE(!std::filesystem::exists(partial) || std::filesystem::file_size(partial) == 0);
}

}  // namespace
}  // namespace rh::downloads::test
