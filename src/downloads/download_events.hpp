#pragma once
// The two events through which the front-end follows downloads: "download-progress" with a
// DownloadProgress, and "download-status" {"error"?, "file_path"?, "id", "status"}. Emission
// failures are ignored by every sender.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "shell/app_handle.hpp"

namespace rh::downloads {

inline constexpr const char* kProgressEvent = "download-progress";
inline constexpr const char* kStatusEvent = "download-status";

struct DownloadProgress {
  std::string id;
  std::uint64_t downloaded_bytes = 0;  // in the partial file, an earlier run's bytes included
  std::uint64_t total_bytes = 0;       // expected size; 0 when unknown
  std::uint64_t speed_bytes_per_sec = 0;
  std::string formatted_speed;  // "" while the speed is 0
  std::uint64_t eta_seconds = 0;
  double progress_pct = 0.0;
  std::string status = "downloading";
};
RH_JSON_RECORD(DownloadProgress, id, downloaded_bytes, total_bytes, speed_bytes_per_sec, formatted_speed,
               eta_seconds, progress_pct, status)

// "" for 0, else format_bytes(speed) + "/s".
std::string format_speed(std::uint64_t bytes_per_sec);

void emit_download_progress(const shell::AppHandle& app, const DownloadProgress& progress);

// {"id", "status"}, with "error" for "failed" and "file_path" for "completed" (keys in
// alphabetical order).
void emit_download_status(const shell::AppHandle& app, const std::string& id, const std::string& status,
                          const std::optional<std::string>& error = std::nullopt,
                          const std::optional<std::string>& file_path = std::nullopt);

}  // namespace rh::downloads
