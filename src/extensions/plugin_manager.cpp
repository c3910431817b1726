#include "extensions/plugin_manager.hpp"

#include <system_error>
#include <utility>

namespace rh::extensions {

std::shared_ptr<const PluginManager> create_plugin_manager(Runtime& runtime, std::filesystem::path plugins_dir) {
  std::error_code ignored;
  std::filesystem::create_directories(plugins_dir, ignored);
  http::ClientOptions options;
  options.user_agent = kPluginUserAgent;
  options.verify_certificates = false;
  auto client = http::Client::create(runtime, std::move(options));
  return std::make_shared<const PluginManager>(PluginManager{std::move(plugins_dir), std::move(client)});
}

}  // namespace rh::extensions
