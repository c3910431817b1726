#pragma once
// get_downloads: every stored download, newest first, with its sizes measured on disk, the live
// speed and time left of a running one, and its progress.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "downloads/download_manager.hpp"
#include "storage/download_rows.hpp"

namespace rh::downloads {

struct DownloadInfo {
  std::string id;
  std::string parent_id;
  std::string url;
  std::string source_api;
  std::string media_title;
  std::optional<std::string> episode_title;
  std::optional<std::int32_t> season_num;
  std::optional<std::int32_t> episode_num;
  std::string tv_type;
  std::optional<std::string> poster_url;
  std::string file_path;
  std::uint64_t total_bytes = 0;
  std::uint64_t downloaded_bytes = 0;
  std::string formatted_total;
  std::string formatted_downloaded;
  std::string status;
  std::optional<std::string> error_message;
  std::uint64_t speed_bytes_per_sec = 0;
  std::string formatted_speed;
  std::uint64_t eta_seconds = 0;
  double progress_pct = 0.0;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> completed_at;
};
RH_JSON_RECORD(DownloadInfo, id, parent_id, url, source_api, media_title, episode_title, season_num, episode_num,
               tv_type, poster_url, file_path, total_bytes, downloaded_bytes, formatted_total, formatted_downloaded,
               status, error_message, speed_bytes_per_sec, formatted_speed, eta_seconds, progress_pct, created_at,
               completed_at)

// One row as listed, with the live figures of its download (none when no task runs).
DownloadInfo describe_download(const storage::DownloadRecord& row, const std::optional<LiveStats>& live);

// Every row, newest first. Throws the database's error. Blocks for the database and the file
// system.
std::vector<DownloadInfo> list_downloads(const DownloadManager& manager);

}  // namespace rh::downloads
