#pragma once
// The loopback origin of the download tests: files of pseudo-random bytes (so that a byte at
// the wrong offset changes the digest) served with or without byte ranges, slowly or in one
// go; files from disk (HLS playlists and segments made by ffmpeg); and SHA-256 digests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_test_server.hpp"

namespace rh::downloads::test {

using rh::test::Exchange;
using rh::test::Handler;
using rh::test::ServerHeaders;

// `n` bytes of the origin's content from `offset` on. The content repeats only every
// 1,048,583 bytes (a prime), so a shifted or repeated piece is caught by the digest.
std::string origin_bytes(std::uint64_t offset, std::size_t n);

struct FileOptions {
  bool ranges = true;     // "Range: bytes=N-" answered with 206 and Content-Range
  bool chunked = false;   // no Content-Length
  std::size_t piece = 64 * 1024;
  std::chrono::milliseconds pause{0};  // between pieces
  // Sends this many bytes of the body (announcing all of it, unless chunked), then drops
  // the connection.
  std::optional<std::uint64_t> cut_after;
  std::string content_type = "application/octet-stream";
  ServerHeaders headers;  // sent besides the ones above
};

// A file of `size` origin bytes.
Handler origin_file(std::uint64_t size, FileOptions options = {});

// The bytes of a file on disk, read when the request comes (200, with its length).
Handler disk_file(std::filesystem::path path, FileOptions options = {});

// The bytes of `content`, served as a file.
Handler content_file(std::string content, FileOptions options = {});

// Counts requests; the first `failures` get `failing`, the others `rest`.
Handler first_requests(std::shared_ptr<std::atomic<int>> counter, int failures, Handler failing, Handler rest);

// Announces `announced` bytes, sends `sent` origin bytes, then drops the connection.
Handler drop_after(std::uint64_t sent, std::uint64_t announced);

// Never answers: waits until the client goes away.
Handler silent();

// Lower-case hexadecimal SHA-256.
std::string sha256_hex(std::string_view data);
std::string sha256_of_file(const std::filesystem::path& path);
std::string sha256_of_origin(std::uint64_t size);

// An HLS stream made by ffmpeg in `folder`: "index.m3u8" and "seg000.ts", ... (about
// `seconds` one-second segments of a small test picture).
struct HlsStream {
  std::filesystem::path folder;
  std::vector<std::string> segment_names;
  std::string playlist;  // the text of index.m3u8
  std::string sha256;    // of all segments in order
  std::uint64_t total_bytes = 0;
};
HlsStream make_hls_stream(const std::filesystem::path& folder, int seconds);

// Routes "/{prefix}/index.m3u8" and each segment of the stream.
void serve_hls(rh::test::HttpTestServer& server, const HlsStream& stream, const std::string& prefix,
               FileOptions segment_options = {});

}  // namespace rh::downloads::test
