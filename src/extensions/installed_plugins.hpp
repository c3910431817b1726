#pragma once
// The answer of list_installed_plugins: the installed packages, each record without an icon
// given the icon of the first stored repository plugin that matches its name or internal
// name. Nothing else is taken from the repositories.

#include <vector>

#include "extensions/plugin_manager.hpp"
#include "extensions/plugin_manifest.hpp"
#include "storage/database.hpp"

namespace rh::extensions {

// Throws rh::Error with the system's text when the plugins folder cannot be listed; a failure
// to read the repositories only leaves the icons out. Blocking (files and the database).
std::vector<PluginManifest> list_installed_plugins(const PluginManager& plugins, const storage::Database& db);

}  // namespace rh::extensions
