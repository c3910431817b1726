#pragma once
// Title loading: a title's details from the engine (POST /load) as a LoadResponse.

#include <string>

#include "catalogue/provider_registry.hpp"
#include "catalogue/title_records.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

// Makes sure the engine runs (its outcome is not looked at), resolves the provider name and
// asks the engine for the title at `url`. Throws rh::Error "Failed to load media: {}" with the
// HTTP client's error, "Engine load error: {body}" or "Failed to parse load JSON: {reason}.
// Raw response: {body}" inside.
Task<LoadResponse> load_media(const ProviderRegistry& registry, std::string provider, std::string url);

}  // namespace rh::catalogue
