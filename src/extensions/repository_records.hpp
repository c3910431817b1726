#pragma once
// The records of a plugin repository: RepositoryManifest, a repository as fetched (stored whole
// as JSON text in the repositories table and returned by fetch_repository), and
// RepositoryRecord, a stored repository as the repository list shows it (kept with the table's
// operations in storage/repository_rows.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "extensions/plugin_manifest.hpp"
#include "storage/repository_rows.hpp"

namespace rh::extensions {

struct RepositoryManifest {
  std::string name;
  std::string url;  // the candidate URL that answered, not the link that was given
  std::optional<std::int32_t> manifest_version;
  std::vector<PluginManifest> plugins;

  bool operator==(const RepositoryManifest&) const = default;
};
RH_JSON_RECORD(RepositoryManifest, name, url, manifest_version, plugins)

using storage::RepositoryRecord;

// Compact JSON text, keys in field order, an absent manifest_version as null.
std::string write_repository_manifest(const RepositoryManifest& manifest);

// Reads the written form back: the text must hold one JSON object with name, url and plugins
// (each once, of the right kind); other keys are ignored; a missing or null manifest_version
// reads as absent. Throws json::ReadError otherwise.
RepositoryManifest deserialize_repository_manifest(std::string_view text);

// A JSON array of the records, in order.
json::Value write_repository_records(const std::vector<RepositoryRecord>& records);

}  // namespace rh::extensions
