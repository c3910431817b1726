/*
 * Builds the proxy stream URLs for the references in a playlist. The constructor resolves a dummy
 * reference once to get the text that plain references are appended to. It also precomputes the
 * proxy prefix, that prefix plus the encoded base, and the headers/token suffix. append takes this
 * fast path for plain references; every other reference is joined with the base, or carried as
 * written if the join throws.
 */
#include "playback/playlist_links.hpp"

#include "playback/proxy_url.hpp"

#include <algorithm>

namespace rh::playback {

namespace {

// A relative path reference that resolving cannot change: not empty, no leading "/", only
// letters, digits and "-._~/", and no "." or ".." segment.
bool is_plain_reference(std::string_view ref) {
  if (ref.empty() || ref.front() == '/') return false;
  for (char c : ref) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (!plain) return false;
  }
  // Splits on '/', counting an empty trailing segment. For example, "a/./b" fails at ".", while
  // "a//b" passes.
  for (size_t start = 0; start <= ref.size();) {
    const size_t end = std::min(ref.find('/', start), ref.size());
    const std::string_view segment = ref.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// The text a plain reference is appended to: the resolution of "x" without its final "x".
std::optional<std::string> plain_base(const url::Url& base) {
  try {
    std::string joined = url::join(base, "x");
    // A join that does not end in 'x', or that throws, leaves no plain base. Every reference then
    // goes through the full join in append.
    if (joined.empty() || joined.back() != 'x') return std::nullopt;
    joined.pop_back();
    return joined;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

PlaylistLinks::PlaylistLinks(url::Url base, std::uint16_t port, const std::optional<std::string>& headers_text,
                             std::string_view token)
    : base_(std::move(base)),
      plain_base_(plain_base(base_)),
      prefix_(proxy_stream_prefix(port)),
      suffix_(proxy_stream_suffix(headers_text ? std::optional<std::string_view>(*headers_text) : std::nullopt,
                                  token)) {
  // plain_prefix_ stays empty without a plain base, and append never reads it in that case.
  if (plain_base_) {
    plain_prefix_ = prefix_;
    append_url_component(plain_prefix_, *plain_base_);
  }
}

void PlaylistLinks::append(std::string& out, std::string_view reference) const {
  if (plain_base_ && is_plain_reference(reference)) {
    out += plain_prefix_;
    append_url_component(out, reference);
    out += suffix_;
    return;
  }
  out += prefix_;
  try {
    // A reference that fails to join is still wrapped with the same prefix and suffix.
    append_url_component(out, url::join(base_, reference));
  } catch (const std::exception&) {
    append_url_component(out, reference);
  }
  out += suffix_;
}

}  // namespace rh::playback
