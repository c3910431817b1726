#pragma once
// Names of plugin packages and of their files: Unicode lower-casing, the id of a plugin, the
// stem and extension of a file name, the file name a downloaded package is saved under, and
// system errors as text. (Paths as text: path_text in java_discovery.hpp.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rh::extensions {

// Full Unicode lower-casing (one character may become several); invalid UTF-8 becomes U+FFFD.
std::string lower_case(std::string_view text);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The name lower-cased with every space (U+0020) as "_", then "_" and the version in decimal:
// "My Plugin" at version 3 gives "my_plugin_3".
std::string plugin_id(std::string_view name, std::int32_t version);

// The text after the last "."; a name whose only "." is its first character has none.
std::optional<std::string_view> file_extension(std::string_view file_name);
// The file name without its extension.
std::string_view file_stem(std::string_view file_name);

// The file name a downloaded plugin is saved under: its name with every space as "_", then
// ".jar" when the package URL ends with ".jar" (exactly), else ".rh3". Throws rh::Error when the
// result would not be one file directly in the plugins folder: an empty name, or one holding
// a "/" or a NUL byte, or naming the folder itself or its parent.
std::string package_file_name(std::string_view name, std::string_view plugin_url);

// "{strerror} (os error {n})", the way system failures are reported.
std::string system_error_text(int error);

}  // namespace rh::extensions
