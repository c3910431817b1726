#include "downloads/hls_download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "core/error.hpp"
#include "core/log.hpp"
#include "downloads/download_paths.hpp"
#include "downloads/hls_playlist.hpp"
#include "downloads/http_fetch.hpp"
#include "downloads/part_file.hpp"
#include "downloads/part_writer.hpp"

namespace rh::downloads {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxSideFileBytes = 256;

std::optional<std::uint64_t> parse_index(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Where the body of one fetch goes: a playlist's text, or the partial file through the writer
// (a segment, which starts at `segment_start` bytes of the file).
struct BodyTarget {
  std::string* text = nullptr;
  PartWriter* writer = nullptr;
  std::uint64_t segment_start = 0;
  std::uint64_t segment_number = 0;  // from 1, for the disk error text
};

std::string disk_error(const BodyTarget& target, const std::system_error& e) {
  return fmt::format("Disk write error on segment {}: {}", target.segment_number, e.what());
}

// One GET: status line within the answer limit, body within `read_limit` from the answer's
// arrival. Returns the attempt's error text, or none on success. A segment's pieces go to the
// writer and are written a batch at a time on the background disk lane; a write that fails throws
// DownloadFailure (no retry mends a full disk).
Task<std::optional<std::string>> fetch_once(TaskContext& ctx, const std::string& url, const http::Headers& headers,
                                            Duration read_limit, const char* timeout_text, const BodyTarget& target) {
  auto send = send_get(ctx, url, headers);
  auto sent = co_await std::move(send);
  if (sent.error) {
    ctx.check_stop();
    co_return describe(sent.error);
  }
  std::unique_ptr<http::BodyStream> body = std::move(*sent.value);
  if (!is_success(body->head().status)) {
    co_return fmt::format("Server returned error status: {}", status_text(body->head()));
  }
  const Clock::time_point deadline = Clock::now() + read_limit;
  std::string data;
  for (;;) {
    ctx.check_stop();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) co_return std::string(timeout_text);
    auto read = read_piece(*body, deadline - now, data);
    auto piece = co_await std::move(read);
    if (piece.error) {
      ctx.check_stop();
      co_return is_timeout(piece.error) ? std::string(timeout_text) : describe(piece.error);
    }
    if (!*piece.value) co_return std::nullopt;
    if (target.text) {
      if (target.text->size() + data.size() > kMaxPlaylistBytes) {
        co_return fmt::format("playlist is larger than {} MiB", kMaxPlaylistBytes >> 20);
      }
      target.text->append(data);
      continue;
    }
    target.writer->add(data);
    if (!target.writer->batch_ready()) continue;
    auto write = [&target] {
      try {
        target.writer->flush();
      } catch (const std::system_error& e) {
        throw DownloadFailure(disk_error(target, e));
      }
    };
    auto written = ctx.on_pool(std::move(write));
    co_await std::move(written);
  }
}

// Drops what an attempt left of a segment (in memory and in the file) before the next attempt.
Task<void> cut_back(TaskContext& ctx, const BodyTarget& target) {
  auto cut = [&target] {
    try {
      target.writer->cut_back(target.segment_start);
    } catch (const std::system_error& e) {
      throw DownloadFailure(disk_error(target, e));
    }
  };
  auto done = ctx.on_pool(std::move(cut));
  co_await std::move(done);
}

// Six attempts with the retry delays between them, each starting from an empty target.
// Returns none on success, else the last attempt's error text.
Task<std::optional<std::string>> fetch_with_retries(TaskContext& ctx, const std::string& url,
                                                    const http::Headers& headers, Duration read_limit,
                                                    const char* timeout_text, const char* log_name,
                                                    const BodyTarget& target) {
  std::optional<std::string> last;
  for (unsigned k = 0; k < kHlsAttempts; ++k) {
    if (k > 0) {
      auto pause = sleep_unless_stopped(ctx.control, backoff_delay(k, ctx.manager.timings()));
      if (!co_await std::move(pause)) throw DownloadStopped();
    }
    ctx.check_stop();
    if (target.text) target.text->clear();
    if (target.writer && k > 0) {
      auto cut = cut_back(ctx, target);
      co_await std::move(cut);
    }
    auto once = fetch_once(ctx, url, headers, read_limit, timeout_text, target);
    last = co_await std::move(once);
    if (!last) co_return std::nullopt;
    log::err("[Downloader] {} attempt {}/{}: {}", log_name, k + 1, kHlsAttempts, *last);
  }
  co_return last;
}

// A playlist's text (at most 16 MiB) from a fetchable_address, or the last attempt's error text.
Task<std::pair<std::string, std::optional<std::string>>> fetch_text(TaskContext& ctx, const std::string& url,
                                                                    const http::Headers& headers) {
  std::string text;
  BodyTarget target;
  target.text = &text;
  auto fetch = fetch_with_retries(ctx, url, headers, ctx.manager.timings().playlist_read_limit, "read timeout",
                                  "fetch_text", target);
  auto error = co_await std::move(fetch);
  co_return std::make_pair(std::move(text), std::move(error));
}

double percent_of_segments(std::uint64_t done, std::uint64_t n) {
  return std::min(static_cast<double>(done) / static_cast<double>(n) * 100.0, 100.0);
}

}  // namespace

std::optional<ResumePoint> read_side_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxSideFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxSideFileBytes) return std::nullopt;
  std::string_view s = text;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  const auto space = s.find(' ');
  ResumePoint point;
  auto index = parse_index(s.substr(0, space));
  if (!index) return std::nullopt;
  point.next_index = *index;
  if (space != std::string_view::npos) {
    auto bytes = parse_index(s.substr(space + 1));
    if (!bytes) return std::nullopt;
    point.bytes = *bytes;
  }
  return point;
}

void write_side_file(const std::filesystem::path& final_path, std::uint64_t next_index, std::uint64_t bytes) {
  const auto temp = side_file_temp_path(final_path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << next_index << ' ' << bytes;
    if (!out.flush()) return;
  }
  std::error_code ec;
  std::filesystem::rename(temp, side_file_path(final_path), ec);
}

Task<void> download_hls(TaskContext& ctx) {
  const TaskInput& in = ctx.input;
  const http::Headers headers = build_header_map(in.headers);
  ctx.downloaded = 0;
  ctx.pause_total = 0;

  constexpr std::string_view kFirstFailure = "Failed to fetch M3U8 playlist: ";
  const std::string first_address = fetchable_address_or_fail(in.url, kFirstFailure);
  auto first_fetch = fetch_text(ctx, first_address, headers);
  auto [first, first_error] = co_await std::move(first_fetch);
  if (first_error) throw DownloadFailure(fmt::format("{}{}", kFirstFailure, *first_error));

  std::string media = std::move(first);
  std::string media_url = in.url;
  if (is_master_playlist(media)) {
    if (auto chosen = choose_variant(media, in.url)) {
      constexpr std::string_view kVariantFailure = "Failed to fetch variant playlist: ";
      const std::string variant_address = fetchable_address_or_fail(*chosen, kVariantFailure);
      auto variant_fetch = fetch_text(ctx, variant_address, headers);
      auto [variant, variant_error] = co_await std::move(variant_fetch);
      if (variant_error) throw DownloadFailure(fmt::format("{}{}", kVariantFailure, *variant_error));
      media = std::move(variant);
      media_url = std::move(*chosen);
    }
  }

  // The segment lines stay in the playlist's text; each is resolved when it is fetched.
  MediaSegments segments(std::move(media), media_url);
  if (segments.count() == 0) throw DownloadFailure("No video segments found in M3U8 stream");
  if (auto why = unsupported_feature(segments.text())) throw DownloadFailure(*why);
  const std::uint64_t n = segments.count();

  // Resume only from a side file that belongs to the partial file beside it.
  std::uint64_t start = 0;
  std::unique_ptr<PartWriter> writer;
  auto open = [&ctx, &in, &start, &writer, n] {
    std::uint64_t keep = 0;
    const auto point = read_side_file(side_file_path(in.final_path));
    const auto part_size = file_size_of(ctx.part_path);
    if (point && point->next_index > 0 && point->next_index <= n && part_size && *part_size > 0) {
      if (!point->bytes) {
        start = point->next_index;
        keep = *part_size;
      } else if (*point->bytes > 0 && *point->bytes <= *part_size) {
        start = point->next_index;
        keep = *point->bytes;
      }
    }
    try {
      ctx.in_folder([&] { writer = std::make_unique<PartWriter>(ctx.part_path, keep); });
    } catch (const std::system_error& e) {
      if (start > 0) throw DownloadFailure(fmt::format("Failed to open part file for append: {}", e.what()));
      throw DownloadFailure(fmt::format("Failed to create part file: {}", e.what()));
    }
    if (start == 0) unlink_quietly(side_file_path(in.final_path));
  };
  auto opened = ctx.on_pool(std::move(open));
  co_await std::move(opened);

  ctx.reset_speed();
  // The row is written at most every progress interval (each write is a committed transaction);
  // the event goes out after every segment.
  Clock::time_point last_row = Clock::now() - ctx.manager.timings().progress_interval;
  segments.skip(start);
  for (std::uint64_t i = start; i < n; ++i) {
    const std::optional<std::string_view> line = segments.next_line();
    if (!line) break;  // cannot happen: the count was taken from the same text
    const std::uint64_t boundary = writer->written();
    ctx.downloaded = boundary;
    ctx.pause_total = boundary * n / std::max<std::uint64_t>(i, 1);
    // A Pause keeps the segments written so far: what there is of segment i is cut off.
    ctx.on_pause = [part = ctx.part_path, final_path = in.final_path, i, boundary] {
      std::error_code ec;
      std::filesystem::resize_file(part, boundary, ec);
      write_side_file(final_path, i, boundary);
    };
    ctx.check_stop();

    BodyTarget target;
    target.writer = writer.get();
    target.segment_start = boundary;
    target.segment_number = i + 1;
    const std::string address =
        fetchable_address_or_fail(segments.address(*line), fmt::format("Failed to download segment {}: ", i + 1));
    auto fetch = fetch_with_retries(ctx, address, headers, ctx.manager.timings().segment_read_limit,
                                    "segment read timeout", "fetch_bytes", target);
    auto error = co_await std::move(fetch);
    if (error) {
      auto cut = cut_back(ctx, target);
      co_await std::move(cut);
      throw DownloadFailure(
          fmt::format("Failed to download segment {} after {} retries: {}", i + 1, kHlsAttempts - 1, *error));
    }

    const std::uint64_t downloaded = writer->written() + writer->pending_bytes();
    const std::uint64_t done = i + 1;
    const std::uint64_t estimate = n * downloaded / done;
    ctx.count_bytes(downloaded - boundary, downloaded, estimate);
    const std::uint64_t eta = ctx.speed() > 0 ? (downloaded / done) * (n - done) / ctx.speed() : 0;
    const Clock::time_point now = Clock::now();
    const bool write_row = now - last_row >= ctx.manager.timings().progress_interval;
    if (write_row) last_row = now;
    // The segment's last bytes, then its resume point, then the report: the side file never
    // names bytes that are not in the file.
    auto record = [&ctx, &in, &target, downloaded, done, estimate, eta, n, write_row] {
      try {
        target.writer->flush();
      } catch (const std::system_error& e) {
        throw DownloadFailure(disk_error(target, e));
      }
      ctx.downloaded = downloaded;
      write_side_file(in.final_path, done, downloaded);
      ctx.report_progress(downloaded, estimate, eta, percent_of_segments(done, n), write_row);
    };
    auto recorded = ctx.on_pool(std::move(record));
    co_await std::move(recorded);
  }
  ctx.on_pause = nullptr;

  auto complete = [&ctx, &in, &writer] {
    writer->close();
    unlink_quietly(side_file_path(in.final_path));
    ctx.finish("Failed to finalize HLS file: ", writer->written());
  };
  auto completed = ctx.on_pool(std::move(complete));
  co_await std::move(completed);
}

}  // namespace rh::downloads
