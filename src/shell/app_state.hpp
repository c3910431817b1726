#pragma once
// AppState: the one managed state record, created by the start-up hook and registered last.
// Every member but data_dir is a shared handle; nothing in it is replaced after registration.
// The services still to come take their fields here, in this order, as they are built:
//   database (storage), proxy (stream proxy), plugin_manager and engine (extensions),
//   provider_registry (catalogue), http_client, subtitle_client, player (playback),
//   download_manager (downloads).

#include <filesystem>
#include <memory>

#include "catalogue/provider_registry.hpp"
#include "core/http_client.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/plugin_manager.hpp"
#include "playback/player_state.hpp"
#include "playback/proxy_state.hpp"
#include "storage/database.hpp"

namespace rh::downloads {
class DownloadManager;  // downloads/download_manager.hpp (which includes this header)
}

namespace rh::shell {

struct AppState {
  std::filesystem::path data_dir;  // the application data directory (read by storage reports)
  std::shared_ptr<const storage::Database> database;  // the one SQLite connection
  std::shared_ptr<const playback::ProxyState> proxy;  // the stream proxy: its client, port and token
  std::shared_ptr<const extensions::PluginManager> plugin_manager;  // plugins folder + plugin client
  std::shared_ptr<extensions::EngineClient> engine;  // the extension engine; thread-safe
  std::shared_ptr<const catalogue::ProviderRegistry> provider_registry;  // engine + plugins, for providers
  std::shared_ptr<http::Client> http_client;      // the default client (skip times); thread-safe
  std::shared_ptr<http::Client> subtitle_client;  // invalid certificates accepted; held by subtitle search
  std::shared_ptr<playback::PlayerState> player;  // the native player; internally locked
  std::shared_ptr<downloads::DownloadManager> download_manager;  // downloads; internally locked
};

}  // namespace rh::shell
