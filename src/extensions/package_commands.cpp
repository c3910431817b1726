/*
 * Registers six shell commands that turn a command call into a package install or removal. Each
 * command body reads its named arguments from the call and passes them, with the shared app state,
 * to a local coroutine. That coroutine awaits the matching function from package_install or
 * package_removal and returns its result as a json::Value.
 */
#include "extensions/package_commands.hpp"

#include <string>
#include <utility>
#include <vector>

#include "extensions/package_install.hpp"
#include "extensions/package_removal.hpp"
#include "extensions/plugin_manifest.hpp"
#include "shell/command_bodies.hpp"

namespace rh::extensions {
namespace {

using shell::AppState;
using shell::CommandCall;

// Returns the saved package path as text.
Task<json::Value> install_one(std::shared_ptr<const AppState> state, PluginManifest plugin) {
  co_return co_await install_plugin(std::move(state), std::move(plugin));
}

// Returns the number of packages saved; failed downloads are skipped rather than thrown.
Task<json::Value> install_all(std::shared_ptr<const AppState> state, std::vector<PluginManifest> plugins) {
  co_return co_await install_all_plugins(std::move(state), std::move(plugins));
}

Task<json::Value> install_file(std::shared_ptr<const AppState> state, std::string path) {
  co_return co_await install_plugin_from_file(std::move(state), std::move(path));
}

Task<json::Value> delete_one(std::shared_ptr<const AppState> state, std::string name) {
  // uninstall_plugins takes a list, so the single name becomes a one-element vector.
  std::vector<std::string> names{std::move(name)};
  co_await uninstall_plugins(std::move(state), std::move(names));
  // The count of names that lost a file is discarded, so the reply is null.
  co_return nullptr;
}

Task<json::Value> remove_all(std::shared_ptr<const AppState> state) {
  co_return co_await remove_all_plugin_files(std::move(state));
}

Task<json::Value> cleanup_orphans(std::shared_ptr<const AppState> state) {
  co_return co_await cleanup_orphaned_plugins(std::move(state));
}

}  // namespace

void register_package_commands(shell::CommandBodies& bodies) {
  bodies.add_record<PluginManifest>("PluginManifest");
  bodies.add("install_plugin", [](CommandCall call) {
    // The argument keys "manifest", "plugins", "filePath" and "name" are the names callers must
    // send.
    return install_one(call.state, call.args.get<PluginManifest>("manifest"));
  });
  bodies.add("install_all_plugins", [](CommandCall call) {
    return install_all(call.state, call.args.get<std::vector<PluginManifest>>("plugins"));
  });
  bodies.add("install_plugin_from_file", [](CommandCall call) {
    return install_file(call.state, call.args.get<std::string>("filePath"));
  });
  bodies.add("delete_plugin", [](CommandCall call) { return delete_one(call.state, call.args.get<std::string>("name")); });
  bodies.add("uninstall_all_plugins", [](CommandCall call) { return remove_all(call.state); });
  bodies.add("cleanup_orphaned_plugins", [](CommandCall call) { return cleanup_orphans(call.state); });
}

}  // namespace rh::extensions
