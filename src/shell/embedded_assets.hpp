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

// The script hash table of the same build: "'sha256-<base64 digest>'" for each script file,
// ordered by file name ignoring case. The page's script policy is built from it.
std::span<const std::string_view> script_hashes();

}  // namespace rh::shell
