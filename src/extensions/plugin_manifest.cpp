/*
 * Turns a package's own manifest into a PluginManifest record, and builds the record of a package
 * without a usable manifest. parse_package_manifest checks the bytes and yields the document.
 * record_from_package_manifest then reads each field through small lookups that fall back to
 * defaults instead of failing, so one malformed field never rejects the whole package. Both
 * records take path, size and the status "installed" from the PackageFile that the caller read
 * from the folder.
 */
#include "extensions/plugin_manifest.hpp"

#include "core/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>

#include "core/json/utf8.hpp"

namespace rh::extensions {
namespace {

constexpr std::string_view kFallbackDescription = "Custom installed Reelharbour extension.";
// Used when a version key is absent, is not an integer, or is above the signed 64-bit maximum.
constexpr std::int32_t kDefaultVersion = 1;


std::string replace_all(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// The manifest's value for a key; nullptr when the manifest is no object or lacks the key.
const json::Value* member(const json::Value& manifest, std::string_view key) {
  // This guard lets every lookup below accept any document: a manifest that is an array or a
  // string yields the stem, default versions and empty fields throughout.
  if (!manifest.is_object()) return nullptr;
  const auto it = manifest.find(key);
  return it == manifest.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json::Value& manifest, std::string_view key) {
  const json::Value* v = member(manifest, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// A JSON integer within the signed 64-bit range gives its low 32 bits; anything else the default.
std::int32_t version_member(const json::Value& manifest, std::string_view key) {
  const json::Value* v = member(manifest, key);
  if (!v) return kDefaultVersion;
  std::uint64_t bits = 0;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return kDefaultVersion;
    bits = u;
  } else if (v->is_number_integer()) {
    bits = static_cast<std::uint64_t>(v->get<std::int64_t>());
  } else {
    return kDefaultVersion;
  }
  // Truncation keeps the low 32 bits: 4294967299 gives 3, 2147483648 gives -2147483648, and -5
  // stays -5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// "name" decides when present (a non-string gives the stem); "internalName" only without it.
std::string package_name(const json::Value& manifest, const PackageFile& file) {
  for (std::string_view key : {"name", "internalName"}) {
    // A present "name" that is not text gives the stem without consulting "internalName", so
    // {"name": 5, "internalName": "X"} yields the file's stem.
    if (const json::Value* v = member(manifest, key)) return v->is_string() ? v->get<std::string>() : file.stem;
  }
  return file.stem;
}

// The first of the icon keys that is present decides alone.
std::optional<std::string> manifest_icon(const json::Value& manifest) {
  for (std::string_view key : {"iconUrl", "icon_url", "icon"}) {
    if (const json::Value* v = member(manifest, key)) {
      if (v->is_string()) return v->get<std::string>();
      // A non-text first key ends the search, so {"iconUrl": null, "icon": "a.png"} gives no icon.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<std::string> tv_types_member(const json::Value& manifest) {
  std::vector<std::string> out;
  const json::Value* v = member(manifest, "tvTypes");
  if (v && v->is_array()) {
    for (const auto& element : *v) {
      if (element.is_string()) out.push_back(element.get<std::string>());
    }
  }
  return out;
}

}  // namespace

std::optional<json::Value> parse_package_manifest(std::string_view bytes) {
  // The UTF-8 check runs before the parser sees the bytes. Only json::ReadError becomes nullopt;
  // any other exception passes to the caller.
  if (!json::detail::valid_utf8(bytes)) return std::nullopt;
  try {
    return json::parse_loose(bytes);
  } catch (const json::ReadError&) {
    return std::nullopt;
  }
}

PluginManifest record_from_package_manifest(const json::Value& manifest, const PackageFile& file) {
  PluginManifest record;
  record.name = package_name(manifest, file);
  record.version = version_member(manifest, "version");
  record.api_version = version_member(manifest, "apiVersion");
  // The id is unicode::to_lower of the name with each space turned to "_", then "_" and the
  // version, so version 3 ends it in "_3". The internal name copies the resolved name, not the
  // manifest's internalName key.
  record.id = replace_all(unicode::to_lower(record.name), ' ', '_') + "_" + std::to_string(record.version);
  record.internal_name = record.name;
  record.plugin_url = file.path_text;
  record.tv_types = tv_types_member(manifest);
  record.icon_url = manifest_icon(manifest);
  record.description = string_member(manifest, "description");
  record.language = string_member(manifest, "language");
  record.file_size = file.size;
  record.status = "installed";
  return record;
}

PluginManifest fallback_package_record(const PackageFile& file) {
  PluginManifest record;
  record.id = file.stem;
  // The stem keeps its underscores in id and internal_name, while the display name has spaces: the
  // stem "My_Plugin" gives the name "My Plugin".
  record.name = replace_all(file.stem, '_', ' ');
  record.internal_name = file.stem;
  record.plugin_url = file.path_text;
  record.version = kDefaultVersion;
  record.api_version = kDefaultVersion;
  record.tv_types = {"Movie", "TvSeries"};
  record.authors = {"Community"};
  record.description = std::string(kFallbackDescription);
  record.file_size = file.size;
  record.status = "installed";
  return record;
}

}  // namespace rh::extensions
