// The strict record reader on a repository's plugin list, the largest record read from the
// network. Whatever it accepts must be written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "extensions/plugin_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Plugins = std::vector<rh::extensions::PluginManifest>;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Plugins plugins;
  try {
    plugins = rh::json::parse<Plugins>(text);
  } catch (const rh::json::ReadError&) {
    return 0;
  }
  const std::string written = rh::json::to_string(plugins);
  if (rh::json::parse<Plugins>(written) != plugins) std::abort();
  if (rh::json::from_value<Plugins>(rh::json::to_value(plugins)) != plugins) std::abort();
  return 0;
}
