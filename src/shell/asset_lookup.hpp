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
  // The Content-Security-Policy header to send with it: the page policy for HTML, else empty.
  std::string content_security_policy;
};

// The asset at `path` ("/index.html"; "index.html" and "/" also give the page), decoded.
// Nothing for a path not in the table. Throws rh::Error when a stored stream does not decode.
// HTML answers carry `page_policy` as their content security policy.
std::optional<ServedAsset> find_asset(std::span<const EmbeddedAsset> assets, std::string_view path,
                                      std::string_view page_policy = {});

// Decodes one brotli stream; throws rh::Error on corrupt or truncated input.
std::string brotli_decode(std::span<const unsigned char> compressed);

}  // namespace rh::shell
