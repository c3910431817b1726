#pragma once
// The database's creation script and the column migrations that bring older files up to date.

#include <array>

namespace rh::storage {

// Seven CREATE TABLE IF NOT EXISTS statements, run as one batch in text order.
extern const char* const kCreationScript;

// Columns added after the first release; on a file the creation script made, each fails with
// a duplicate-column error, which is expected and ignored.
inline constexpr std::array<const char*, 3> kMigrations = {
    "ALTER TABLE repositories ADD COLUMN icon_url TEXT",
    "ALTER TABLE repositories ADD COLUMN plugin_count INTEGER DEFAULT 0",
    "ALTER TABLE downloads ADD COLUMN headers_json TEXT",
};

}  // namespace rh::storage
