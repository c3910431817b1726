#include "downloads/download_manager.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "core/error.hpp"
#include "core/log.hpp"
#include "downloads/download_events.hpp"
#include "downloads/download_folders.hpp"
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

  // The row, the folder, and the hand-over from an earlier task of the id happen on the
  // blocking pool: each may wait on the disk or the database.
  struct Recorded {
    RecordedStart row;
    FolderList made_folders;
    std::shared_ptr<ControlChannel> control;
    std::shared_ptr<ControlChannel> previous;
  };
  auto record = [this, &id, &request, &wanted]() {
    Recorded out;
    try {
      out.row = record_start(*db_, id, request, wanted, now_ms());
    } catch (const std::exception& e) {
      throw Error(fmt::format("Failed to record download in database: {}", e.what()));
    }
    make_folders(out.row.file_path, layout_folder_count(request), out.made_folders);
    out.control = std::make_shared<ControlChannel>();
    {
      std::lock_guard lock(tasks_mutex_);
      auto& slot = tasks_[id];
      out.previous = std::move(slot);
      slot = out.control;
    }
    // The earlier task of this id stops; the new one waits (bounded) for it before it writes.
    if (out.previous) out.previous->send(DownloadControl::Cancel);
    return out;
  };
  auto recording = run_blocking(app_.runtime(), std::move(record));
  Recorded recorded = co_await std::move(recording);

  TaskInput input;
  input.manager = shared_from_this();
  input.control = recorded.control;
  input.previous = std::move(recorded.previous);
  input.id = id;
  input.url = request.url;
  input.headers = request.headers;
  input.final_path = recorded.row.file_path;
  input.folder_levels = layout_folder_count(request);
  input.made_folders = std::move(recorded.made_folders);
  input.fresh_start = recorded.row.previous_url && *recorded.row.previous_url != request.url;
  app_.runtime().spawn_background(run_download(std::move(input)), "[DownloadManager]");
  co_return id;
}

Task<void> DownloadManager::restart(std::string id) {
  auto read = [this, &id]() -> std::optional<storage::DownloadRecord> {
    try {
      return storage::get_download(*db_, id);
    } catch (const std::exception& e) {
      throw Error(e.what());
    }
  };
  auto reading = run_blocking(app_.runtime(), std::move(read));
  const std::optional<storage::DownloadRecord> row = co_await std::move(reading);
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

Task<void> DownloadManager::pause(std::string id) {
  // The whole command runs on the blocking pool: it holds the tasks lock across its row write,
  // which a task that read Pause waits for before storing its own count.
  auto body = [this, &id] {
    std::lock_guard lock(tasks_mutex_);
    if (auto it = tasks_.find(id); it != tasks_.end()) it->second->send(DownloadControl::Pause);
    PauseMark mark = PauseMark::Marked;
    try {
      mark = mark_paused(*db_, id);
    } catch (const std::exception&) {
    }
    // A finished download stays completed; pausing it reports nothing.
    if (mark != PauseMark::Completed) emit_download_status(app_, id, "paused");
  };
  auto paused = run_blocking(app_.runtime(), std::move(body));
  co_await std::move(paused);
}

namespace {

// Deletes a file; a missing one is fine. Returns the failure's text, naming the file.
std::optional<std::string> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return fmt::format("Failed to delete {}: {}", path.string(), system_error_text(errno));
}

}  // namespace

Task<void> DownloadManager::remove(std::string id, bool delete_files) {
  std::shared_ptr<ControlChannel> control = running_task(id);
  if (control) {
    auto cancel = [&control] { control->send(DownloadControl::Cancel); };
    auto cancelling = run_blocking(app_.runtime(), std::move(cancel));
    co_await std::move(cancelling);
    // The task stops at once (its transfer is aborted); its files are only deleted once it has,
    // so it never writes under a deleted name (and recreates a file) afterwards.
    auto wait = control->wait_finished(timings_.stop_wait_limit);
    if (!co_await std::move(wait)) {
      throw Error(fmt::format("Download {} did not stop within {}; nothing was removed, try again later", id,
                              format_delay(timings_.stop_wait_limit)));
    }
  }
  auto body = [this, &id, delete_files] {
    std::optional<storage::DownloadRecord> row;
    try {
      row = storage::get_download(*db_, id);
    } catch (const std::exception& e) {
      throw Error(fmt::format("Failed to read download {}: {}", id, e.what()));
    }
    if (row && delete_files) {
      const std::filesystem::path final_path = row->file_path;
      std::vector<std::string> failures;
      for (const auto& path : {final_path, partial_path(final_path), side_file_path(final_path),
                               side_file_temp_path(final_path)}) {
        if (auto failed = delete_file(path)) failures.push_back(std::move(*failed));
      }
      // The row stays while any of its files does: it is how the user finds them again.
      if (!failures.empty()) throw Error(fmt::format("{}", fmt::join(failures, "; ")));
    }
    try {
      storage::delete_download(*db_, id);
    } catch (const std::exception& e) {
      throw Error(fmt::format("Failed to remove download {}: {}", id, e.what()));
    }
    emit_download_status(app_, id, "cancelled");
  };
  auto removing = run_blocking(app_.runtime(), std::move(body));
  co_await std::move(removing);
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

void DownloadManager::forget_task(const std::string& id, ControlChannel& control,
                                  std::shared_ptr<ControlChannel> earlier) {
  // Under the lock, so that a later task deciding whether to hand the entry back sees it.
  std::lock_guard lock(tasks_mutex_);
  control.mark_finished();
  auto it = tasks_.find(id);
  if (it == tasks_.end() || it->second.get() != &control) return;
  if (earlier && !earlier->finished()) {
    it->second = std::move(earlier);
  } else {
    tasks_.erase(it);
  }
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
