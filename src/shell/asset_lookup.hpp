#pragma once
// Serving the embedded front-end: exact path lookup, brotli-decoded on request.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_assets.hpp"

namespace rh::shell {

struct ServedAsset {
  std::string mime;
  std::string body;  // the plain bytes
};

// The asset at `path` ("/index.html"; "index.html" and "/" also give the page), decoded.
// Nothing for a path not in the table. Throws rh::Error when a stored stream does not decode.
std::optional<ServedAsset> find_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// Decodes one brotli stream; throws rh::Error on corrupt or truncated input.
std::string brotli_decode(std::span<const unsigned char> compressed);

}  // namespace rh::shell
