#pragma once
// The proxy URLs written into a rewritten playlist: each reference resolved against the
// playlist's own URL (not a redirect target), then wrapped with the request's headers text
// (when it carried one) and the proxy's token.

#include <optional>
#include <string>
#include <string_view>

#include "core/url.hpp"

namespace rh::playback {

class PlaylistLinks {
 public:
  PlaylistLinks(url::Url base, std::uint16_t port, const std::optional<std::string>& headers_text,
                std::string_view token);

  // Appends the proxy URL for `reference`; a reference that does not resolve is carried as
  // written.
  void append(std::string& out, std::string_view reference) const;

 private:
  url::Url base_;
  // What a plain relative reference (letters, digits, "-._~/", no dot segments) resolves to
  // is this text followed by the reference itself: the joining is done once, not per line.
  std::optional<std::string> plain_base_;
  std::string prefix_;  // "http://127.0.0.1:{port}/proxy/stream?url="
  std::string plain_prefix_;  // prefix_ followed by the encoded plain base
  std::string suffix_;  // "&headers=...&token=..."
};

}  // namespace rh::playback
