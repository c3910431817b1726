#include "downloads/direct_download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "core/ascii_case.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "downloads/http_fetch.hpp"
#include "downloads/media_check.hpp"
#include "downloads/part_file.hpp"
#include "downloads/part_writer.hpp"

namespace rh::downloads {
namespace {

using Clock = std::chrono::steady_clock;

http::Headers with_range(http::Headers headers, std::uint64_t offset) {
  std::erase_if(headers, [](const http::Header& h) {
    return h.name.size() == 5 && std::equal(h.name.begin(), h.name.end(), "range", [](char a, char b) {
             return ascii_lower(a) == b;
           });
  });
  if (offset > 0) headers.push_back({"range", fmt::format("bytes={}-", offset)});
  return headers;
}

// Writes what the writer holds; a failure ends the download with the system's text.
void flush_or_fail(PartWriter& writer) {
  try {
    writer.flush();
  } catch (const std::system_error& e) {
    throw DownloadFailure(fmt::format("Disk write error: {}", e.what()));
  }
}

// Ends the download with `reason` when the reply starting the file is not media: what it sent
// was never written, and the partial file (empty) is removed, so nothing is left behind.
Task<void> refuse_unless_media(TaskContext& ctx, std::unique_ptr<PartWriter>& writer,
                               std::optional<std::string> reason) {
  if (!reason) co_return;
  auto drop = [&ctx, &writer] {
    if (writer) writer->close();
    unlink_quietly(ctx.part_path);
  };
  auto dropped = ctx.on_pool(std::move(drop));
  co_await std::move(dropped);
  throw DownloadFailure(*reason);
}

double percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0.0;
  return std::min(static_cast<double>(done) / static_cast<double>(total) * 100.0, 100.0);
}

}  // namespace

Task<void> download_direct(TaskContext& ctx) {
  const DownloadTimings& t = ctx.manager.timings();
  const http::Headers base = build_header_map(ctx.input.headers);
  const std::string address = fetchable_address_or_fail(ctx.input.url, "Invalid download address: ");
  auto measure = [&ctx] { return file_size_of(ctx.part_path).value_or(0); };
  auto measured = ctx.on_pool(std::move(measure));
  std::uint64_t offset = co_await std::move(measured);
  unsigned attempt = 0;
  // The furthest position in the file that data has reached: in the partial file kept from an
  // earlier run while the download continues it, and in this run alone once it starts the file
  // over (the dropped file's length says nothing of the new one). Data resets the failure count
  // only when it gets past it: a reply that starts the file over and breaks again before then
  // has gained nothing, so its break counts on, and a server that ignores ranges and always
  // breaks at the same place ends the download.
  std::uint64_t furthest = offset;
  bool started_here = offset == 0;  // the file being written was begun by this run
  ctx.downloaded = offset;
  ctx.pause_total = 0;

  for (;;) {
    ctx.check_stop();
    // Named operands: g++ 12 may destroy temporaries of a co_await expression twice.
    auto send = send_get(ctx, address, with_range(base, offset));
    auto sent = co_await std::move(send);
    if (sent.error) {
      ctx.check_stop();
      ++attempt;
      const std::string why = describe(sent.error);
      if (attempt > kMaxDirectFailures) {
        throw DownloadFailure(fmt::format("Network request failed after {} retries: {}", kMaxDirectFailures, why));
      }
      const Duration delay = backoff_delay(attempt, t);
      log::err("[Downloader] Connection error (attempt {}), retrying in {}: {}", attempt, format_delay(delay), why);
      auto pause = sleep_unless_stopped(ctx.control, delay);
      if (!co_await std::move(pause)) throw DownloadStopped();
      continue;
    }
    std::unique_ptr<http::BodyStream> body = std::move(*sent.value);

    if (offset == 0) {
      if (!is_success(body->head().status)) {
        throw DownloadFailure(fmt::format("Server returned error status: {}", status_text(body->head())));
      }
    } else if (body->head().status != 206 || content_range_start(body->head()) != offset ||
               refusal_for_content_coding(body->head().header_list("content-encoding").value_or(""))) {
      // Anything but the asked-for range as it is stored (a whole file, a range from elsewhere,
      // 416, bytes in a content coding): the partial file cannot be continued with it, so the
      // download starts over, and the new reply is checked as any that starts a file.
      log::err("[Downloader] Server returned {} for ranged request, restarting from zero.", status_text(body->head()));
      offset = 0;
      if (!started_here) {
        furthest = 0;
        started_here = true;
      }
      body.reset();
      auto drop = [&ctx] { unlink_quietly(ctx.part_path); };
      auto dropped = ctx.on_pool(std::move(drop));
      co_await std::move(dropped);
      ctx.downloaded = 0;
      auto resend = send_get(ctx, address, with_range(base, 0));
      auto again = co_await std::move(resend);
      if (again.error) {
        ctx.check_stop();
        throw DownloadFailure(fmt::format("Network request retry failed: {}", describe(again.error)));
      }
      body = std::move(*again.value);
      if (!is_success(body->head().status)) {
        throw DownloadFailure(fmt::format("Server returned error status: {}", status_text(body->head())));
      }
    }

    // A reply that starts the file is checked before anything of it is kept (media_check.hpp
    // says what is checked): a manifest or a playlist is a description of a stream, a page or
    // a coded body is not the file. A ranged reply continues a file whose beginning passed
    // this check when it arrived; its own coding was checked above.
    const bool check_head = offset == 0;
    std::unique_ptr<PartWriter> writer;
    if (check_head) {
      const std::string type = body->head().header("content-type").value_or("");
      std::optional<std::string> reason = refusal_for_content_type(type);
      if (!reason) reason = refusal_for_content_coding(body->head().header_list("content-encoding").value_or(""));
      auto typed = refuse_unless_media(ctx, writer, std::move(reason));
      co_await std::move(typed);
    }
    const auto length = http::content_length(body->head());
    const std::uint64_t total = length ? *length + offset : 0;
    auto open = [&ctx, &writer, offset] {
      try {
        ctx.in_folder([&] { writer = std::make_unique<PartWriter>(ctx.part_path, offset); });
      } catch (const std::system_error& e) {
        throw DownloadFailure(fmt::format("Failed to open part file: {}", e.what()));
      }
    };
    auto opened = ctx.on_pool(std::move(open));
    co_await std::move(opened);

    // `received` counts what arrived; the writer counts what is in the file. Every flush
    // writes all that arrived, so the two agree whenever a row or an event reports them.
    std::uint64_t received = offset;
    ctx.downloaded = offset;
    ctx.pause_total = total;
    ctx.reset_speed();
    Clock::time_point last_emit = Clock::now();
    bool reconnect = false;
    std::string data;  // each piece of the body in turn (its storage goes back to the transfer)
    std::string head;  // the body's first bytes, held back until they are checked
    bool head_pending = check_head;
    for (;;) {
      ctx.check_stop();
      auto read = read_piece(*body, t.piece_limit, data);
      auto piece = co_await std::move(read);
      if (piece.error) {
        ctx.check_stop();
        ++attempt;
        const bool stalled = is_timeout(piece.error);
        const std::string why = describe(piece.error);
        if (attempt > kMaxDirectFailures) {
          if (stalled) {
            throw DownloadFailure(fmt::format("Stream stalled for {}s after {} retries",
                                              std::chrono::duration_cast<std::chrono::seconds>(t.piece_limit).count(),
                                              kMaxDirectFailures));
          }
          throw DownloadFailure(fmt::format("Chunk decode failed after {} retries: {}", kMaxDirectFailures, why));
        }
        const Duration delay = backoff_delay(attempt, t);
        if (stalled) {
          log::err("[Downloader] Stream stalled (attempt {}), reconnecting in {}", attempt, format_delay(delay));
        } else {
          log::err("[Downloader] Chunk error (attempt {}), reconnecting in {}: {}", attempt, format_delay(delay), why);
        }
        body.reset();
        // A beginning not yet judged is dropped (the partial file holds none of it): the next
        // request asks for the body from its start and judges it again. Bytes after a break
        // are never checked, so no unchecked byte may be kept across one.
        head.clear();
        // What arrived after the judged beginning is kept; the next request continues after it.
        auto keep = [&ctx, &writer, total] {
          flush_or_fail(*writer);
          ctx.downloaded = writer->written();
          ctx.update_row_running(writer->written(), total);
          writer->close();
        };
        auto kept = ctx.on_pool(std::move(keep));
        co_await std::move(kept);
        offset = writer->written();
        writer.reset();
        auto pause = sleep_unless_stopped(ctx.control, delay);
        if (!co_await std::move(pause)) throw DownloadStopped();
        reconnect = true;
        break;
      }
      const bool ended = !*piece.value;
      if (head_pending) {
        head += data;
        data.clear();
        // Held back, the beginning counts as arrived only once it is judged and kept: a
        // server that always breaks before then uses up the attempts.
        if (!ended && head.size() < kMediaCheckBytes) continue;
        head_pending = false;
        // Judges the first kMediaCheckBytes bytes alone, however many arrived with them.
        auto checked = refuse_unless_media(ctx, writer, refusal_for_head(head));
        co_await std::move(checked);
        data.swap(head);
      }
      if (ended && data.empty()) break;  // the body is complete
      const std::uint64_t size = data.size();
      writer->add(data);
      received += size;
      if (received > furthest) {
        furthest = received;
        attempt = 0;
      }
      ctx.count_bytes(size, received, total);
      if (ended) break;  // a short body, complete with its checked head
      const Clock::time_point now = Clock::now();
      const bool report = now >= last_emit && now - last_emit >= t.progress_interval;
      if (!report && !writer->batch_ready()) continue;
      auto write = [&ctx, &writer, total, report] {
        flush_or_fail(*writer);
        const std::uint64_t done = writer->written();
        ctx.downloaded = done;
        if (report) ctx.report_progress(done, total, remaining_seconds(total, done, ctx.speed()), percent(done, total));
      };
      auto written = ctx.on_pool(std::move(write));
      co_await std::move(written);
      if (report) last_emit = now;
    }
    if (reconnect) continue;

    body.reset();
    auto complete = [&ctx, &writer] {
      flush_or_fail(*writer);
      writer->close();
      ctx.downloaded = writer->written();
      ctx.finish("Failed to finalize downloaded file: ", writer->written());
    };
    auto completed = ctx.on_pool(std::move(complete));
    co_await std::move(completed);
    co_return;
  }
}

}  // namespace rh::downloads
