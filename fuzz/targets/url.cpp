// URL clean-up and joining. The input is a base URL, a line feed, and a reference. A parsed
// URL's text must parse to itself, and a joined URL must parse to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/url.hpp"

namespace {

void require_stable(std::string_view text) {
  if (rh::url::parse(text).text() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view base_text = input.substr(0, newline);
  const std::string_view reference =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  (void)rh::url::decode(input);
  (void)rh::url::form_pairs(input);
  (void)rh::url::scheme_is_http_or_https(input);
  if (rh::url::decode(rh::url::encode_query_value(input)) != input) std::abort();

  std::optional<rh::url::Url> base;
  try {
    base = rh::url::parse(base_text);
  } catch (const rh::Error&) {
    return 0;
  }
  require_stable(base->text());
  (void)base->port();
  (void)rh::url::query_param(*base, "url");
  std::string joined;
  try {
    joined = rh::url::join(*base, reference);
  } catch (const rh::Error&) {
    return 0;
  }
  require_stable(joined);
  return 0;
}
