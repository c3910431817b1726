#pragma once
// AppState: the one managed state record, created by the start-up hook and registered last.
// Every member but data_dir is a shared handle; nothing in it is replaced after registration.
// The services still to come take their fields here, in this order, as they are built:
//   database (storage), proxy (stream proxy), plugin_manager and engine (extensions),
//   provider_registry (catalogue), http_client, subtitle_client, player (playback),
//   download_manager (downloads).

#include <filesystem>
#include <memory>

#include "extensions/engine_client.hpp"
#include "extensions/plugin_manager.hpp"
#include "storage/database.hpp"

namespace rh::shell {

struct AppState {
  std::filesystem::path data_dir;  // the application data directory (read by storage reports)
  std::shared_ptr<const storage::Database> database;  // the one SQLite connection
  // proxy: not built yet (get_proxy_port reads its port).
  std::shared_ptr<const extensions::PluginManager> plugin_manager;  // plugins folder + plugin client
  std::shared_ptr<extensions::EngineClient> engine;  // the extension engine; thread-safe
  // provider_registry: not built yet.
  // http_client, subtitle_client: not built yet.
  // player: not built yet.
  // download_manager: not built yet.
};

}  // namespace rh::shell
