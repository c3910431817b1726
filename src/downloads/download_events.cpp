/*
 * Formats speeds and sends the two download events through the app handle. Any std::exception
 * raised while building a payload or emitting it is caught here, so a failed event never reaches
 * the download.
 */
#include "downloads/download_events.hpp"

#include "storage/storage_locations.hpp"

namespace rh::downloads {

std::string format_speed(std::uint64_t bytes_per_sec) {
  // A zero speed gives an empty text rather than a formatted zero.
  if (bytes_per_sec == 0) return {};
  return storage::format_bytes(bytes_per_sec) + "/s";
}

void emit_download_progress(const shell::AppHandle& app, const DownloadProgress& progress) {
  try {
    app.emit(kProgressEvent, json::to_value(progress));
  } catch (const std::exception&) {
    // An event that cannot be sent changes nothing about the download.
  }
}

void emit_download_status(const shell::AppHandle& app, const std::string& id, const std::string& status,
                          const std::optional<std::string>& error, const std::optional<std::string>& file_path) {
  try {
    // error and file_path are added only when they are given; with neither, the payload holds just
    // id and status.
    json::Value payload = json::Value::object();
    if (error) payload["error"] = *error;
    if (file_path) payload["file_path"] = *file_path;
    payload["id"] = id;
    payload["status"] = status;
    app.emit(kStatusEvent, payload);
  } catch (const std::exception&) {
  }
}

}  // namespace rh::downloads
