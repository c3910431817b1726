/*
 * Checks a URL's scheme against a short list before asking GIO for the default handler, and turns
 * a refusal or a failed launch into an rh::Error naming the URL.
 */
#include "platform/url_opener.hpp"

#include <gio/gio.h>

#include <string>

#include "core/ascii_case.hpp"
#include "core/error.hpp"

namespace rh::platform {

bool opener_allows(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lowered(url.substr(0, colon));
  if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//");
  return scheme == "mailto" || scheme == "tel";
}

void open_with_system(std::string_view url) {
  if (!opener_allows(url)) throw Error("Not allowed to open url " + std::string(url));
  GError* error = nullptr;
  const std::string text(url);
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    throw Error("Failed to open url " + text + ": " + message);
  }
}

}  // namespace rh::platform
