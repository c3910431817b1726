#pragma once
// PluginManifest: the one record describing an extension package, whether a repository offers
// it, a stored repository row carries it, the front-end asks to install it, or it lies in the
// plugins folder. Its JSON form goes through the strict record layer (core/json):
//
//   auto list = rh::json::parse<std::vector<PluginManifest>>(text);   // strict reading
//   std::string out = rh::json::to_string(list);                       // all 15 keys, in order
//
// Besides the record, this file turns an installed package's own manifest (a loose JSON
// document with camelCase keys) into a record, and gives the record of a package that has none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace rh::extensions {

struct PluginManifest {
  std::string id;
  std::string name;
  std::optional<std::string> internal_name;
  std::string plugin_url;  // package URL, or the full path of an installed package
  std::int32_t version = 0;
  std::int32_t api_version = 0;
  std::vector<std::string> tv_types;
  std::optional<std::string> icon_url;
  std::vector<std::string> authors;
  std::optional<std::string> description;
  std::optional<std::string> repository_url;
  std::optional<std::string> language;
  std::optional<std::int64_t> file_size;
  std::optional<std::string> file_hash;
  std::optional<std::string> status;  // "installed" or "available"

  bool operator==(const PluginManifest&) const = default;
};
RH_JSON_RECORD(PluginManifest, id, name, internal_name, plugin_url, version, api_version, tv_types, icon_url,
               authors, description, repository_url, language, file_size, file_hash, status)

// What the plugins folder tells about a package file, apart from its content.
struct PackageFile {
  std::string path_text;             // the full path, bytes that are not UTF-8 replaced by U+FFFD
  std::string stem;                  // file name without extension; "Extension" when not UTF-8
  std::optional<std::int64_t> size;  // absent when the size cannot be read
};

// The manifest document in a manifest entry's bytes, or nullopt when the bytes are not valid
// UTF-8 or not exactly one JSON value (a leading byte-order mark makes them no JSON value).
std::optional<json::Value> parse_package_manifest(std::string_view bytes);

// The record of a package whose manifest is `manifest`. Its icon_url comes from the manifest
// only; the caller looks for an icon entry in the archive when it is absent.
PluginManifest record_from_package_manifest(const json::Value& manifest, const PackageFile& file);

// The record of a package that cannot be opened, is no ZIP archive, or has no usable manifest.
PluginManifest fallback_package_record(const PackageFile& file);

}  // namespace rh::extensions
