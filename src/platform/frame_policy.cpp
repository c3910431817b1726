#include "platform/frame_policy.hpp"

#include "core/ascii_case.hpp"
#include "platform/url_opener.hpp"

namespace rh::platform {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i]))
      return false;
  return true;
}

bool is_web_page(std::string_view uri) {
  return starts_with_nocase(uri, "http://") || starts_with_nocase(uri, "https://");
}

// `uri` has the scheme of `origin` ("app" of "app://localhost"), in any case and with any
// host: the application's own pages and anything else its scheme handler is asked for.
bool has_origin_scheme(std::string_view origin, std::string_view uri) {
  const auto colon = origin.find(':');
  return colon != std::string_view::npos && colon > 0 && starts_with_nocase(uri, origin.substr(0, colon + 1));
}

}  // namespace

bool is_under_origin(std::string_view origin, std::string_view uri) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

bool is_page_file_url(std::string_view origin, std::string_view uri) {
  if (starts_with_nocase(uri, "data:")) return true;
  return starts_with_nocase(uri, "blob:") && is_under_origin(origin, uri.substr(5)) && uri.size() > origin.size() + 5;
}

NavigationVerdict decide_navigation(std::string_view origin, const NavigationAsk& ask) {
  if (ask.new_window) return opener_allows(ask.uri) ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
  if (is_under_origin(origin, ask.uri) || ask.uri == "about:blank") return NavigationVerdict::Use;
  if (is_page_file_url(origin, ask.uri)) return NavigationVerdict::Download;
  if (ask.link_clicked) return opener_allows(ask.uri) ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
  // A frame's page (or a top-frame load, stopped at its response).
  if (is_web_page(ask.uri)) return NavigationVerdict::Use;
  return NavigationVerdict::Refuse;
}

bool response_allowed(std::string_view origin, std::string_view uri, bool top_frame_document, bool showable) {
  if (top_frame_document) return is_under_origin(origin, uri);
  return showable && !has_origin_scheme(origin, uri);
}

}  // namespace rh::platform
