#pragma once
// The statements the download manager runs on the `downloads` table besides those of
// storage/download_rows.hpp: recording a start, and marking a row paused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "downloads/download_request.hpp"
#include "storage/database.hpp"

namespace rh::downloads {

struct RecordedStart {
  std::filesystem::path file_path;        // the path stored in the row: where the task writes
  std::optional<std::string> previous_url;  // the row's address before this start, if it had a row
};

// Inserts the row of a new download ("pending", sizes 0) or, for an id that has one, sets its
// address, zeroes its sizes, makes it "pending", clears its error and completion time and
// replaces its headers only when new ones are given; the rest of the row stays, its file path
// included. A new row never takes a file path that another id's row holds: the path gets
// " (2)", " (3)", ... before its extension. One statement under the database lock, so two
// starts never pick the same path. Throws storage::database_error.
RecordedStart record_start(const storage::Database& db, const std::string& id, const DownloadRequest& request,
                           const std::filesystem::path& wanted_path, std::int64_t now_ms);

enum class PauseMark { Marked, NoRow, Completed };

// Sets the row "paused" with downloaded 0, keeping its total and completion time and clearing
// its error; a completed row is left as it is. Throws storage::database_error.
PauseMark mark_paused(const storage::Database& db, const std::string& id);

// Milliseconds since the Unix epoch.
std::int64_t now_ms();

}  // namespace rh::downloads
