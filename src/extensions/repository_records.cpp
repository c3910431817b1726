#include "extensions/repository_records.hpp"

namespace rh::extensions {

std::string write_repository_manifest(const RepositoryManifest& manifest) { return json::to_string(manifest); }

RepositoryManifest deserialize_repository_manifest(std::string_view text) {
  // The record reader also takes the array form of a record; a stored manifest is an object.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '[') {
    throw json::ReadError("invalid type: sequence, expected struct RepositoryManifest");
  }
  return json::parse<RepositoryManifest>(text);
}

json::Value write_repository_records(const std::vector<RepositoryRecord>& records) {
  return json::to_value(records);
}

}  // namespace rh::extensions
