#pragma once
// The `downloads` table as the Downloads subsystem reads and updates it. That subsystem writes
// the row of a new download with a statement of its own (Database::with_connection and the
// helpers of storage/statement.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace rh::storage {

// One `downloads` row, the 18 columns in table order.
struct DownloadRecord {
  std::string id;
  std::string parent_id;
  std::string url;
  std::string source_api;
  std::string media_title;
  std::optional<std::string> episode_title;
  std::optional<std::int32_t> season_num;
  std::optional<std::int32_t> episode_num;
  std::string tv_type;  // free text
  std::optional<std::string> poster_url;
  std::string file_path;
  std::uint64_t total_bytes = 0;       // 0 while the size is unknown; negative stored reads 0
  std::uint64_t downloaded_bytes = 0;  // negative stored reads 0
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::string> headers_json;  // request headers as a JSON object text
  std::int64_t created_at = 0;              // milliseconds since the epoch
  std::optional<std::int64_t> completed_at;  // milliseconds since the epoch

  bool operator==(const DownloadRecord&) const = default;
};

// The row of the id, or none.
std::optional<DownloadRecord> get_download(const Database& db, const std::string& id);

// Every row, newest `created_at` first.
std::vector<DownloadRecord> list_downloads(const Database& db);

// Sets the downloaded count and status, the error message (absent clears it), the total only
// when above 0 and the completion time only when given. An id without a row changes nothing.
void update_download_progress(const Database& db, const std::string& id,
                              std::int64_t downloaded_bytes, std::int64_t total_bytes,
                              const std::string& status,
                              const std::optional<std::string>& error_message,
                              std::optional<std::int64_t> completed_at);

// Deletes the row of the id, if any.
void delete_download(const Database& db, const std::string& id);

}  // namespace rh::storage
