/*
 * Runs one download task from start to end and holds the helpers that the direct and HLS transfers
 * share. run_download counts itself active and waits for the id's earlier task to finish. It then
 * makes folders and, on a fresh start, drops old partial and side files on the background disk
 * lane, and picks HLS or direct from the address. Every exit ends up as either stopped or failure.
 * The conclude step then stores a pause, records a failure and removes empty folders before the
 * task unregisters. TaskContext carries the pause figures, the speed window and the made folders
 * between these steps.
 */
#include "downloads/download_task.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/ascii_case.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/url.hpp"
#include "downloads/direct_download.hpp"
#include "downloads/download_events.hpp"
#include "downloads/download_paths.hpp"
#include "downloads/download_store.hpp"
#include "downloads/hls_download.hpp"
#include "downloads/part_file.hpp"
#include "storage/download_rows.hpp"

namespace rh::downloads {
namespace {

// The interval at which wait_for_previous checks whether the earlier task has finished.
constexpr auto kPreviousTaskPoll = std::chrono::milliseconds(10);

// The byte is taken as unsigned char so std::isalnum never receives a negative value for bytes
// above 127.
bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_header_name(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Rejects bytes below 32 other than tab, and DEL (127). An empty value passes.
bool is_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 32 && c != '\t') || c == 127;
  });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool is_hls_address(std::string_view url) {
  return url.find(".m3u8") != std::string_view::npos || url.find("/m3u8") != std::string_view::npos;
}

// Acts on the Pause or Cancel that stopped the task. A Cancel leaves everything to the command
// that sent it (which deletes the row); a Pause stores the task's own count.
void apply_stop(TaskContext& ctx) {
  // Consumes the stop message, so only a Pause goes on to write a row here.
  const auto message = ctx.control.take();
  if (message != DownloadControl::Pause) return;
  // The pause command sends Pause and then writes its own row (count 0) under the tasks lock;
  // waiting for that lock puts the task's exact count after it.
  ctx.manager.wait_for_pause_commands();
  if (ctx.on_pause) {
    try {
      ctx.on_pause();
    } catch (const std::exception&) {
    }
  }
  // Runs after on_pause, using the downloaded and pause_total figures the transfer path last set.
  ctx.update_row("paused", ctx.downloaded, ctx.pause_total);
}

}  // namespace

http::Headers build_header_map(const std::optional<HeaderMap>& headers) {
  http::Headers out;
  if (!headers) return out;
  for (const auto& [name, value] : *headers) {
    // An invalid pair is silently skipped rather than failing the download.
    if (!is_header_name(name) || !is_header_value(value)) continue;
    // A linear, case-insensitive search. For example, "Referer: a" followed by "referer: b" leaves
    // one header named "referer" with value "b".
    auto same = std::find_if(out.begin(), out.end(), [&](const http::Header& h) { return equals_ignoring_case(h.name, name); });
    if (same != out.end()) {
      same->name = name;
      same->value = value;
    } else {
      out.push_back({name, value});
    }
  }
  return out;
}

Duration backoff_delay(unsigned n, const DownloadTimings& t) {
  // The shift is capped at 6, so the factor is at most 64. With a 500 ms base, n=3 gives 4000 ms
  // unless the cap is lower.
  const auto factor = std::int64_t{1} << std::min(n, 6u);
  return std::min(Duration(t.backoff_base.count() * factor), t.backoff_cap);
}

std::string format_delay(Duration d) {
  // Whole seconds print as seconds: 30000 ms gives "30s", while 1500 ms gives "1500ms".
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

std::uint64_t remaining_seconds(std::uint64_t total, std::uint64_t downloaded, std::uint64_t speed) {
  // Guards against division by zero and against unsigned underflow once downloaded reaches total.
  // The division rounds down, so 10 MB left at 3 MB/s gives 3.
  if (speed == 0 || total <= downloaded) return 0;
  return (total - downloaded) / speed;
}

// ---- TaskContext ----

TaskContext::TaskContext(const TaskInput& in)
    : input(in), manager(*in.manager), control(*in.control), part_path(partial_path(in.final_path)),
      made_folders(in.made_folders), last_tick_(std::chrono::steady_clock::now()) {}

void TaskContext::check_stop() const {
  if (control.stop_requested()) throw DownloadStopped();
}

void TaskContext::update_row(const std::string& status, std::uint64_t done, std::uint64_t total,
                             const std::optional<std::string>& error, std::optional<std::int64_t> completed_at) const {
  try {
    storage::update_download_progress(manager.db(), input.id, static_cast<std::int64_t>(done),
                                      static_cast<std::int64_t>(total), status, error, completed_at);
  } catch (const std::exception&) {
    // Row updates of a running download are best effort.
  }
}

void TaskContext::update_row_running(std::uint64_t done, std::uint64_t total) const {
  control.report_unless_stopped([&] { update_row("downloading", done, total); });
}

void TaskContext::reset_speed() {
  // Restarts the measuring window, so time spent before this call does not dilute the first speed.
  bytes_since_tick_ = 0;
  speed_ = 0;
  last_tick_ = std::chrono::steady_clock::now();
}

void TaskContext::count_bytes(std::uint64_t bytes, std::uint64_t done, std::uint64_t total) {
  bytes_since_tick_ += bytes;
  const auto now = std::chrono::steady_clock::now();
  if (now < last_tick_) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_tick_).count();
  // No speed is computed until a full speed interval has passed. Bytes counted meanwhile stay in
  // bytes_since_tick_ for the next window.
  if (elapsed < manager.timings().speed_interval.count() || elapsed <= 0) return;
  // Bytes per second over the window: 3,000,000 bytes in 1500 ms gives 2,000,000. The result is
  // clamped to the uint64 range before the cast.
  const double rate = static_cast<double>(bytes_since_tick_) / (static_cast<double>(elapsed) / 1000.0);
  speed_ = rate <= 0 ? 0
           : rate >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
               ? std::numeric_limits<std::uint64_t>::max()
               : static_cast<std::uint64_t>(rate);
  bytes_since_tick_ = 0;
  last_tick_ = now;
  manager.set_live_stats(input.id, {speed_, remaining_seconds(total, done, speed_)});
}

void TaskContext::report_progress(std::uint64_t done, std::uint64_t total, std::uint64_t eta, double pct,
                                  bool write_row) const {
  control.report_unless_stopped([&] {
    DownloadProgress p;
    p.id = input.id;
    p.downloaded_bytes = done;
    p.total_bytes = total;
    p.speed_bytes_per_sec = speed_;
    p.formatted_speed = format_speed(speed_);
    p.eta_seconds = eta;
    p.progress_pct = pct;
    emit_download_progress(manager.app(), p);
    if (write_row) update_row("downloading", done, total);
  });
}

void TaskContext::finish(const std::string& failure_prefix, std::uint64_t done) {
  std::error_code ec;
  // An existing final file is removed first so the rename can replace it. Only the rename's error
  // fails the download.
  if (std::filesystem::exists(input.final_path, ec)) unlink_quietly(input.final_path);
  std::filesystem::rename(part_path, input.final_path, ec);
  if (ec) throw DownloadFailure(failure_prefix + ec.message());
  // The on-disk size wins, and done is used only when the size cannot be read. Both columns get
  // the same value, so the row shows 100%.
  const std::uint64_t size = file_size_of(input.final_path).value_or(done);
  update_row("completed", size, size, std::nullopt, now_ms());
  emit_download_status(manager.app(), input.id, "completed", std::nullopt, input.final_path.string());
}

// ---- the frame ----

namespace {

// Waits until the id's earlier task has stopped (it was sent Cancel by the start that spawned
// this one), at most `limit`. Throws DownloadStopped when this task is stopped meanwhile and
// DownloadFailure when the limit passes: two tasks never write one partial file.
Task<void> wait_for_previous(const ControlChannel& previous, const ControlChannel& own, Duration limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Checks this task's own stop before the limit, so a Pause or Cancel of this task ends the wait
  // as a stop, not a failure.
  while (!previous.finished()) {
    if (own.stop_requested()) throw DownloadStopped();
    if (std::chrono::steady_clock::now() >= until) {
      throw DownloadFailure(
          fmt::format("The earlier run of this download did not stop within {}; try again later", format_delay(limit)));
    }
    co_await sleep_for(kPreviousTaskPoll);
  }
}

}  // namespace

Task<void> run_download(TaskInput input) {
  DownloadManager& manager = *input.manager;
  ControlChannel& control = *input.control;
  // Incremented before anything can throw, and decremented only at the very end, after
  // forget_task.
  manager.active.fetch_add(1);
  TaskContext ctx(input);

  std::optional<std::string> failure;
  bool stopped = false;
  try {
    if (input.previous) {
      auto wait = wait_for_previous(*input.previous, control, manager.timings().stop_wait_limit);
      co_await std::move(wait);
    }
    // The "downloading" row and status event go out only if no stop arrived while the folders and
    // old files were handled.
    auto prepare = [&ctx, &input, &manager, &control] {
      make_folders(input.final_path, input.folder_levels, ctx.made_folders);
      if (input.fresh_start) {
        unlink_quietly(ctx.part_path);
        unlink_quietly(side_file_path(input.final_path));
        unlink_quietly(side_file_temp_path(input.final_path));
      }
      control.report_unless_stopped([&] {
        ctx.update_row("downloading", 0, 0);
        emit_download_status(manager.app(), input.id, "downloading");
      });
    };
    auto prepared = ctx.on_pool(std::move(prepare));
    co_await std::move(prepared);
    // Catches a stop that was sent while prepare ran on the pool.
    ctx.check_stop();
    // Checked after prepare, so a refused address has already made its folders. conclude removes
    // them again because they are empty.
    if (!url::scheme_is_http_or_https(input.url)) {
      throw DownloadFailure("Unsupported address: only http and https addresses can be downloaded");
    }
    if (is_hls_address(input.url)) {
      co_await download_hls(ctx);
    } else {
      co_await download_direct(ctx);
    }
  } catch (const DownloadStopped&) {
    stopped = true;
  } catch (const DownloadFailure& e) {
    failure = e.what();
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  // A failure that follows a Pause or Cancel (an aborted transfer, say) is that stop.
  if (failure && control.stop_requested()) {
    failure.reset();
    stopped = true;
  }
  auto conclude = [&ctx, &input, &manager, &failure, stopped] {
    if (stopped) apply_stop(ctx);
    if (failure) {
      log::err("[DownloadManager] Download failed for {}: {}", input.id, *failure);
      // A failed row stores zero for both downloaded and total bytes.
      ctx.update_row("failed", 0, 0, *failure);
      emit_download_status(manager.app(), input.id, "failed", *failure);
    }
    // A download that kept nothing (refused, or stopped before its first byte) leaves none of
    // the folders it made; a kept partial file keeps its folder.
    if (stopped || failure) ctx.remove_empty_folders();
  };
  // An error in conclude is only logged, so the live stats, task registration and active count
  // below are always cleaned up.
  try {
    auto concluded = ctx.on_pool(std::move(conclude));
    co_await std::move(concluded);
  } catch (const std::exception& e) {
    log::err("[DownloadManager] Download {} could not be concluded: {}", input.id, describe(e));
  }
  manager.clear_live_stats(input.id);
  manager.forget_task(input.id, control, input.previous);
  manager.active.fetch_sub(1);
}

}  // namespace rh::downloads
