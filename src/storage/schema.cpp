/*
 * Holds the text of the creation script declared in schema.hpp: seven CREATE TABLE IF NOT EXISTS
 * statements. Running it on an existing file leaves present tables and their rows as they are, and
 * never adds columns to them; the migrations in schema.hpp do that for older files.
 */
#include "storage/schema.hpp"

namespace rh::storage {

// repositories and downloads already include the columns that kMigrations adds (icon_url,
// plugin_count, headers_json), so on a file made by this script each migration fails as a
// duplicate column. The url primary key of repositories and the UNIQUE key of search_history are
// the conflict targets of the upserts in repository_rows.cpp and search_history.cpp. In SQLite,
// NULLs count as distinct inside watch_history's UNIQUE(media_id, episode_num, season_num).
const char* const kCreationScript = R"sql(
CREATE TABLE IF NOT EXISTS watch_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    media_id TEXT NOT NULL,
    provider_id TEXT NOT NULL,
    title TEXT NOT NULL,
    poster_url TEXT,
    episode_num INTEGER,
    season_num INTEGER,
    episode_name TEXT,
    position_ms INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    last_watched_at INTEGER NOT NULL,
    is_completed INTEGER DEFAULT 0,
    UNIQUE(media_id, episode_num, season_num)
);

CREATE TABLE IF NOT EXISTS watchlist (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    media_id TEXT NOT NULL UNIQUE,
    provider_id TEXT NOT NULL,
    title TEXT NOT NULL,
    poster_url TEXT,
    tv_type TEXT NOT NULL,
    status TEXT NOT NULL,
    score REAL,
    added_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS repositories (
    url TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    manifest_json TEXT NOT NULL,
    icon_url TEXT,
    plugin_count INTEGER DEFAULT 0,
    added_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS installed_plugins (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    version INTEGER NOT NULL,
    repo_url TEXT NOT NULL,
    file_path TEXT NOT NULL,
    is_enabled INTEGER DEFAULT 1,
    installed_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS search_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    search_text TEXT NOT NULL,
    searched_at INTEGER NOT NULL,
    types TEXT NOT NULL,
    key TEXT NOT NULL UNIQUE
);

CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value_json TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS downloads (
    id TEXT PRIMARY KEY,
    parent_id TEXT NOT NULL,
    url TEXT NOT NULL,
    source_api TEXT NOT NULL,
    media_title TEXT NOT NULL,
    episode_title TEXT,
    season_num INTEGER,
    episode_num INTEGER,
    tv_type TEXT NOT NULL,
    poster_url TEXT,
    file_path TEXT NOT NULL,
    total_bytes INTEGER DEFAULT 0,
    downloaded_bytes INTEGER DEFAULT 0,
    status TEXT NOT NULL,
    error_message TEXT,
    headers_json TEXT,
    created_at INTEGER NOT NULL,
    completed_at INTEGER
);
)sql";

}  // namespace rh::storage
