#include "extensions/plugin_manager.hpp"

#include <system_error>
#include <utility>

namespace rh::extensions {

std::shared_ptr<const PluginManager> create_plugin_manager(Runtime& runtime, std::filesystem::path plugins_dir) {
  std::error_code ignored;
  std::filesystem::create_directories(plugins_dir, ignored);
  http::ClientOptions options;
  options.user_agent = kPluginUserAgent;
  // Repository documents name packages and their hashes, so they are fetched with the same
  // certificate checks as the packages themselves.
  options.verify_certificates = true;
  auto client = http::Client::create(runtime, std::move(options));
  return std::make_shared<const PluginManager>(PluginManager{std::move(plugins_dir), std::move(client), &runtime});
}

}  // namespace rh::extensions
