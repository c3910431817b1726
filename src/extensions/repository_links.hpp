#pragma once
// Repository links as users paste them, turned into the https URL that is requested: full
// URLs, URLs without scheme, "reelharbourrepo://" deep links, "rh.repo" shortcuts, "!" short
// codes of the short-link service, and file pages of the code-hosting site (turned into the
// raw-file host's address). Pure text functions; they never fail.
//
//   normalize_repository_url("  rh.repo?example.org/repo.json\n") == "https://example.org/repo.json"

#include <string>
#include <string_view>

#include "core/unicode_text.hpp"
#include "platform/environment.hpp"

namespace rh::extensions {

inline constexpr std::string_view kShortLinkUrlVariable = "REELHARBOUR_SHORTLINK_URL";
inline constexpr std::string_view kRawHostUrlVariable = "REELHARBOUR_RAW_HOST_URL";

// The outside hosts that links are rewritten to.
struct RepositoryHosts {
  // Where "!" codes go: the code follows this address and a "/".
  std::string short_link_url = "https://cutt.ly";
  // File pages on this host ("/blob/" in the path) are read from the raw host instead.
  std::string code_host = "github.com";
  std::string raw_host = "raw.githubusercontent.com";

  // The defaults above, with REELHARBOUR_SHORTLINK_URL as the short-link address and the host
  // (and port) of REELHARBOUR_RAW_HOST_URL as the raw host when they are set.
  static RepositoryHosts from(const platform::Environment& env);
  static RepositoryHosts configured() { return from(platform::Environment::process()); }
};

// Trims Unicode white space (the links and texts of repositories are read through it).
using unicode::trim_white_space;

// The URL a repository link stands for (see the file comment). All tests are exact and
// case-sensitive: "HTTPS://x" gets "https://" in front of it.
std::string normalize_repository_url(std::string_view link,
                                     const RepositoryHosts& hosts = RepositoryHosts::configured());

}  // namespace rh::extensions
