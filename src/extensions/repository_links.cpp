/*
 * Turns pasted repository links into request URLs. RepositoryHosts::from reads the rewrite hosts
 * from the environment, and normalize_repository_url rewrites one link with them in a fixed order:
 * the short forms first, then file pages of the code host, then a missing scheme.
 */
#include "extensions/repository_links.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace rh::extensions {
namespace {

constexpr std::string_view kShortLinkPrefix = "!";
constexpr std::string_view kLinkScheme = "reelharbourrepo://";
constexpr std::array<std::string_view, 2> kHttpsShortcuts = {"https://rh.repo/?", "https://rh.repo?"};
constexpr std::array<std::string_view, 2> kBareShortcuts = {"rh.repo/?", "rh.repo?"};
constexpr std::string_view kReplacement = "https://";
constexpr std::string_view kPagePathPiece = "/blob/";

// Every non-overlapping occurrence of `from`, scanning left to right, replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool starts_with_any(std::string_view text, const std::array<std::string_view, 2>& prefixes) {
  return text.starts_with(prefixes[0]) || text.starts_with(prefixes[1]);
}

std::string replace_each(std::string text, const std::array<std::string_view, 2>& prefixes) {
  for (std::string_view prefix : prefixes) text = replace_all(text, prefix, kReplacement);
  return text;
}

// "host[:port]" of a URL or of a bare host text.
std::string authority_of(std::string_view url) {
  if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  return std::string(url.substr(0, url.find('/')));
}

}  // namespace

RepositoryHosts RepositoryHosts::from(const platform::Environment& env) {
  RepositoryHosts hosts;
  if (auto short_link = env.text(kShortLinkUrlVariable)) {
    std::string_view url = trim_white_space(*short_link);
    while (url.ends_with('/')) url.remove_suffix(1);
    if (!url.empty()) hosts.short_link_url = std::string(url);
  }
  if (auto raw = env.text(kRawHostUrlVariable)) {
    std::string host = authority_of(trim_white_space(*raw));
    if (!host.empty()) hosts.raw_host = std::move(host);
  }
  return hosts;
}


std::string normalize_repository_url(std::string_view link, const RepositoryHosts& hosts) {
  std::string text(trim_white_space(link));

  if (text.starts_with(kShortLinkPrefix)) {
    text = hosts.short_link_url + "/" + text.substr(kShortLinkPrefix.size());
  } else if (text.starts_with(kLinkScheme)) {
    text = replace_all(text, kLinkScheme, kReplacement);
  } else if (starts_with_any(text, kHttpsShortcuts)) {
    text = replace_each(std::move(text), kHttpsShortcuts);
  } else if (starts_with_any(text, kBareShortcuts)) {
    text = replace_each(std::move(text), kBareShortcuts);
  }

  // The empty check also keeps replace_all from getting an empty pattern, which would be found at
  // the same position forever.
  if (!hosts.code_host.empty() && text.find(hosts.code_host) != std::string::npos &&
      text.find(kPagePathPiece) != std::string::npos) {
    text = replace_all(text, hosts.code_host, hosts.raw_host);
    text = replace_all(text, kPagePathPiece, "/");
  }

  if (!text.starts_with("http://") && !text.starts_with("https://")) text.insert(0, kReplacement);
  return text;
}

}  // namespace rh::extensions
