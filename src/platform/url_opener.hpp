#pragma once
// Handing a URL to the system's default handler (the desktop's opener, never a shell).
// Only http, https, mailto and tel URLs are handed over.

#include <string_view>

namespace rh::platform {

// True for "http:", "https:", "mailto:" and "tel:" URLs (scheme compared without case).
bool opener_allows(std::string_view url);

// Opens the URL with the default handler. Throws rh::Error when the URL is not allowed or no
// handler could be started. May block briefly; call it off the main thread.
void open_with_system(std::string_view url);

}  // namespace rh::platform
