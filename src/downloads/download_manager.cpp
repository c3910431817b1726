#include "downloads/download_manager.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "core/error.hpp"
#include "core/log.hpp"
#include "downloads/download_events.hpp"
#include "downloads/download_paths.hpp"
#include "downloads/download_store.hpp"
#include "downloads/download_task.hpp"
#include "downloads/part_file.hpp"
#include "storage/download_rows.hpp"
#include "storage/storage_locations.hpp"

namespace rh::downloads {

DownloadManager::DownloadManager(shell::AppHandle app, std::shared_ptr<const storage::Database> db,
                                 std::shared_ptr<http::Client> client, DownloadTimings timings)
    : app_(std::move(app)), db_(std::move(db)), client_(std::move(client)), timings_(timings) {}

Task<std::string> DownloadManager::start(DownloadRequest request) {
  const std::string id = download_id(request);
  const std::filesystem::path folder = storage::resolve_download_dir(
      request.custom_download_path ? std::optional<std::string_view>(*request.custom_download_path) : std::nullopt);
  const std::filesystem::path wanted = output_path(request, folder);

  RecordedStart recorded;
  try {
    recorded = record_start(*db_, id, request, wanted, now_ms());
  } catch (const std::exception& e) {
    throw Error(fmt::format("Failed to record download in database: {}", e.what()));
  }
  std::error_code ec;
  std::filesystem::create_directories(recorded.file_path.parent_path(), ec);

  auto control = std::make_shared<ControlChannel>();
  std::shared_ptr<ControlChannel> previous;
  {
    std::lock_guard lock(tasks_mutex_);
    auto& slot = tasks_[id];
    previous = std::move(slot);
    slot = control;
  }
  // The earlier task of this id stops; the new one waits for it before it writes.
  if (previous) previous->send(DownloadControl::Cancel);

  TaskInput input;
  input.manager = shared_from_this();
  input.control = control;
  input.previous = std::move(previous);
  input.id = id;
  input.url = request.url;
  input.headers = request.headers;
  input.final_path = recorded.file_path;
  input.fresh_start = recorded.previous_url && *recorded.previous_url != request.url;
  app_.runtime().spawn(run_download(std::move(input)), "[DownloadManager]");
  co_return id;
}

Task<void> DownloadManager::restart(std::string id) {
  std::optional<storage::DownloadRecord> row;
  try {
    row = storage::get_download(*db_, id);
  } catch (const std::exception& e) {
    throw Error(e.what());
  }
  if (!row) throw Error(fmt::format("Download with id {} not found", id));
  if (row->status == "completed") co_return;
  DownloadRequest request;
  request.id = row->id;
  request.parent_id = row->parent_id;
  request.url = row->url;
  request.source_api = row->source_api;
  request.media_title = row->media_title;
  request.episode_title = row->episode_title;
  request.season_num = row->season_num;
  request.episode_num = row->episode_num;
  request.tv_type = row->tv_type;
  request.poster_url = row->poster_url;
  if (row->headers_json) request.headers = headers_from_json(*row->headers_json);
  // No custom folder: the task writes to the path the row keeps, wherever it was first put.
  auto started = start(std::move(request));
  co_await std::move(started);
}

void DownloadManager::pause(const std::string& id) {
  std::lock_guard lock(tasks_mutex_);
  if (auto it = tasks_.find(id); it != tasks_.end()) it->second->send(DownloadControl::Pause);
  PauseMark mark = PauseMark::Marked;
  try {
    mark = mark_paused(*db_, id);
  } catch (const std::exception&) {
  }
  // A finished download stays completed; pausing it reports nothing.
  if (mark != PauseMark::Completed) emit_download_status(app_, id, "paused");
}

Task<void> DownloadManager::remove(std::string id, bool delete_files) {
  std::shared_ptr<ControlChannel> control = running_task(id);
  if (control) {
    control->send(DownloadControl::Cancel);
    // The task stops at once (its transfer is aborted); waiting keeps it from writing a side
    // file after the files are gone.
    auto wait = control->wait_finished(timings_.stop_wait_limit);
    if (!co_await std::move(wait)) log::err("[DownloadManager] Download {} did not stop in time; removing it anyway", id);
  }
  if (delete_files) {
    std::optional<storage::DownloadRecord> row;
    try {
      row = storage::get_download(*db_, id);
    } catch (const std::exception&) {
    }
    if (row) {
      const std::filesystem::path final_path = row->file_path;
      unlink_quietly(final_path);
      unlink_quietly(partial_path(final_path));
      unlink_quietly(side_file_path(final_path));
      unlink_quietly(side_file_temp_path(final_path));
    }
  }
  try {
    storage::delete_download(*db_, id);
  } catch (const std::exception&) {
  }
  emit_download_status(app_, id, "cancelled");
}

std::map<std::string, LiveStats> DownloadManager::live_stats_snapshot() const {
  std::lock_guard lock(stats_mutex_);
  return live_stats_;
}

void DownloadManager::set_live_stats(const std::string& id, LiveStats stats) {
  std::lock_guard lock(stats_mutex_);
  live_stats_[id] = stats;
}

void DownloadManager::clear_live_stats(const std::string& id) {
  std::lock_guard lock(stats_mutex_);
  live_stats_.erase(id);
}

void DownloadManager::forget_task(const std::string& id, const ControlChannel* control) {
  std::lock_guard lock(tasks_mutex_);
  if (auto it = tasks_.find(id); it != tasks_.end() && it->second.get() == control) tasks_.erase(it);
}

void DownloadManager::wait_for_pause_commands() const {
  std::lock_guard lock(tasks_mutex_);
}

std::shared_ptr<ControlChannel> DownloadManager::running_task(const std::string& id) const {
  std::lock_guard lock(tasks_mutex_);
  auto it = tasks_.find(id);
  return it == tasks_.end() ? nullptr : it->second;
}

std::shared_ptr<http::Client> make_download_client(Runtime& runtime) {
  http::ClientOptions options;
  options.user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
  options.verify_certificates = false;
  options.connect_timeout = std::chrono::seconds(30);
  options.tcp_keepalive = std::chrono::seconds(30);
  options.idle_connection_lifetime = std::chrono::seconds(90);
  options.follow_redirects = true;
  try {
    return http::Client::create(runtime, options);
  } catch (const std::exception&) {
    return http::Client::create(runtime);
  }
}

std::shared_ptr<DownloadManager> create_download_manager(const shell::AppHandle& app,
                                                         std::shared_ptr<const storage::Database> db) {
  return std::make_shared<DownloadManager>(app, std::move(db), make_download_client(app.runtime()));
}

}  // namespace rh::downloads
