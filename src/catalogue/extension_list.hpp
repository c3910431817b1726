#pragma once
// The extension list: the installed extensions as providers to choose from. Engine providers
// are paired with installed packages by name; installed packages the engine does not list
// (yet) follow from their manifests alone. Icons missing from a package come from the plugins
// listed by the stored repositories.
//
// The engine is never started or waited for: its provider list is asked for at most 400 ms,
// and an engine that is down, starting or slow gives the package-only entries.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/plugin_manifest.hpp"
#include "storage/database.hpp"

namespace rh::catalogue {

inline constexpr auto kProviderListWait = std::chrono::milliseconds(400);

struct ExtensionInfo {
  std::string id;
  std::string name;
  bool is_builtin = false;
  std::optional<std::string> version;  // "v" and the package version
  std::vector<std::string> supported_types;
  std::optional<std::string> icon_url;
  std::optional<std::string> description;
  std::optional<std::string> language;
  bool has_main_page = false;
};
RH_JSON_RECORD(ExtensionInfo, id, name, is_builtin, version, supported_types, icon_url, description, language,
               has_main_page)

// The entries for these sources (the pairing itself; no I/O). `own_web_host` is the product's
// own web host, whose providers take part only when no other provider is listed.
std::vector<ExtensionInfo> build_extension_list(const std::vector<extensions::PluginManifest>& installed,
                                                const std::vector<extensions::PluginManifest>& repository_plugins,
                                                const std::vector<extensions::EngineProviderInfo>& providers,
                                                std::string_view own_web_host);

// The plugins of every stored repository manifest that can be read; none when the table
// cannot be read.
std::vector<extensions::PluginManifest> stored_repository_plugins(const storage::Database& db);

// The whole command: packages, repositories, and the engine's list within 400 ms. Never fails.
Task<std::vector<ExtensionInfo>> get_available_extensions(extensions::EngineClient& engine,
                                                          const storage::Database& db,
                                                          std::filesystem::path plugins_dir,
                                                          std::string own_web_host);

}  // namespace rh::catalogue
