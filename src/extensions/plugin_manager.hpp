#pragma once
// The plugin side's shared service: the plugins folder every package operation works in, and
// the HTTP client for repository fetches and package downloads. Built once by the start-up
// hook and shared by reference; immutable after creation, so no lock guards it (nor the
// folder: installs, listings and removals that run at once are not serialised).

#include <filesystem>
#include <memory>

#include "core/http_client.hpp"
#include "core/runtime.hpp"

namespace rh::extensions {

struct PluginManager {
  std::filesystem::path plugins_dir;    // no subfolders are used
  std::shared_ptr<http::Client> client;  // the plugin client
  Runtime* runtime = nullptr;             // for file work on its blocking pool; set by create_plugin_manager
};

// The plugin client's user agent.
inline constexpr const char* kPluginUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Reelharbour-Desktop/6.0.1";

// Creates the folder and its parents (a failure is ignored: listings then find no packages and
// downloads fail when they write) and builds the plugin client, used for repository documents
// and packages alike: the user agent above, server certificates checked, no request time-out. Throws rh::Error when the client cannot be
// built.
std::shared_ptr<const PluginManager> create_plugin_manager(Runtime& runtime, std::filesystem::path plugins_dir);

}  // namespace rh::extensions
