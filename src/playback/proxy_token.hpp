#pragma once
// The stream proxy's per-process secret. The proxy listens on loopback, where any web page on
// the machine could reach it, so the stream route serves only requests that carry this token
// (query parameter "token"); the program puts it into every proxy URL it builds.

#include <string>
#include <string_view>

namespace rh::playback {

// REELHARBOUR_PROXY_TOKEN when set and not empty (tests use it), otherwise 32 random hex digits.
std::string make_proxy_token();

// Compares in constant time for equal lengths, so the token cannot be guessed byte by byte.
bool proxy_token_matches(std::string_view expected, std::string_view given);

}  // namespace rh::playback
