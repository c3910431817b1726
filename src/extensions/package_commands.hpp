#pragma once
// The package commands: install_plugin, install_all_plugins, install_plugin_from_file,
// delete_plugin, uninstall_all_plugins and cleanup_orphaned_plugins.

namespace rh::shell {
class CommandBodies;
}

namespace rh::extensions {

void register_package_commands(shell::CommandBodies& bodies);

}  // namespace rh::extensions
