#pragma once
// Stream links: the playable links of an episode's (or film's) data, from the engine
// (POST /load_links).

#include <string>
#include <vector>

#include "catalogue/extractor_link.hpp"
#include "catalogue/provider_registry.hpp"
#include "core/runtime.hpp"

namespace rh::catalogue {

// Makes sure the engine runs (its outcome is not looked at), resolves the provider name, asks
// the engine for the links of `data` and logs them ("[load_links] Extracted {} stream links for
// provider '{}'" and one line per link). Throws rh::Error "Failed to extract links: {}" with the
// HTTP client's error, "Engine load_links error: {body}" or "Failed to parse load_links JSON:
// {reason}. Raw response: {body}" inside.
Task<std::vector<ExtractorLink>> load_links(const ProviderRegistry& registry, std::string provider,
                                            std::string data);

}  // namespace rh::catalogue
