/*
 * Turns stored download rows into listing records. describe_download copies a row's fields,
 * measures the bytes on disk, derives the total and the progress, and adds a running task's speed
 * and time left. list_downloads reads every row and one snapshot of the live figures, then pairs
 * each row with its figures by id.
 */
#include "downloads/download_listing.hpp"

#include <algorithm>

#include "downloads/download_events.hpp"
#include "downloads/download_paths.hpp"
#include "downloads/part_file.hpp"
#include "storage/storage_locations.hpp"

namespace rh::downloads {

DownloadInfo describe_download(const storage::DownloadRecord& row, const std::optional<LiveStats>& live) {
  DownloadInfo info;
  info.id = row.id;
  info.parent_id = row.parent_id;
  info.url = row.url;
  info.source_api = row.source_api;
  info.media_title = row.media_title;
  info.episode_title = row.episode_title;
  info.season_num = row.season_num;
  info.episode_num = row.episode_num;
  info.tv_type = row.tv_type;
  info.poster_url = row.poster_url;
  info.file_path = row.file_path;
  info.status = row.status;
  info.error_message = row.error_message;
  info.created_at = row.created_at;
  info.completed_at = row.completed_at;

  const std::filesystem::path final_path = row.file_path;
  std::optional<std::uint64_t> on_disk;
  // Only a completed row is measured at its final file. When that gives no size, the partial file
  // is tried, and the row's stored count is used only when neither gives a size.
  if (row.status == "completed") on_disk = file_size_of(final_path);
  if (!on_disk) on_disk = file_size_of(partial_path(final_path));
  info.downloaded_bytes = on_disk.value_or(row.downloaded_bytes);
  // With no stored total the downloaded count stands in: 0 total and 5 MB on disk shows 5 MB of 5
  // MB, at 100%.
  info.total_bytes = row.total_bytes != 0 ? row.total_bytes : info.downloaded_bytes;
  info.formatted_total = storage::format_bytes(info.total_bytes);
  info.formatted_downloaded = storage::format_bytes(info.downloaded_bytes);
  if (info.total_bytes != 0) {
    // A file larger than its stored total is capped: 150 of 100 bytes gives 100, not 150.
    info.progress_pct =
        std::min(static_cast<double>(info.downloaded_bytes) / static_cast<double>(info.total_bytes) * 100.0, 100.0);
  }
  if (live) {
    info.speed_bytes_per_sec = live->speed_bytes_per_sec;
    info.eta_seconds = live->eta_seconds;
  }
  info.formatted_speed = format_speed(info.speed_bytes_per_sec);
  return info;
}

std::vector<DownloadInfo> list_downloads(const DownloadManager& manager) {
  const std::vector<storage::DownloadRecord> rows = storage::list_downloads(manager.db());
  // The figures are taken once under the stats lock. A row with no entry keeps zero speed and time
  // left.
  const std::map<std::string, LiveStats> live = manager.live_stats_snapshot();
  std::vector<DownloadInfo> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto it = live.find(row.id);
    out.push_back(describe_download(row, it == live.end() ? std::nullopt : std::optional<LiveStats>(it->second)));
  }
  return out;
}

}  // namespace rh::downloads
