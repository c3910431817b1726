#pragma once
// The page's content security policy. It restricts scripts only: the program's own origin and
// the hashes of the embedded script files; styles, fonts, images, frames and connections stay
// open (the page loads remote fonts and images, and the trailer plays in a remote frame).

#include <span>
#include <string>
#include <string_view>

namespace rh::shell {

// "script-src 'self' 'sha256-…' …" with every entry of `hashes` in order.
std::string script_policy(std::span<const std::string_view> hashes);

}  // namespace rh::shell
