#include "playback/playlist_links.hpp"

#include "playback/proxy_url.hpp"

namespace rh::playback {

PlaylistLinks::PlaylistLinks(url::Url base, std::uint16_t port, const std::optional<std::string>& headers_text,
                             std::string_view token)
    : base_(std::move(base)),
      prefix_(proxy_stream_prefix(port)),
      suffix_(proxy_stream_suffix(headers_text ? std::optional<std::string_view>(*headers_text) : std::nullopt,
                                  token)) {}

void PlaylistLinks::append(std::string& out, std::string_view reference) const {
  out += prefix_;
  try {
    append_url_component(out, url::join(base_, reference));
  } catch (const std::exception&) {
    append_url_component(out, reference);
  }
  out += suffix_;
}

}  // namespace rh::playback
