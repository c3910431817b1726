#pragma once
// The web front-end's files, compiled into the program brotli-compressed. The table itself is
// generated at build time from the ui/ build (see ui/CMakeLists.txt).

#include <cstddef>
#include <span>
#include <string_view>

namespace rh::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b.js", ...
  std::string_view mime;  // by extension: "text/html", "text/javascript", ...
  std::span<const unsigned char> brotli;  // the file's bytes, brotli-compressed
};

// Every embedded file, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace rh::shell
