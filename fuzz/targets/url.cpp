// URL clean-up and joining. The input is a base URL, a line feed, and a reference. Oracles:
//  - a parsed URL's text parses to itself, and so does a joined URL;
//  - the reference read as a host: a host of many copies of it reads as the copies of its
//    reading (long hosts are mapped in runs of labels, which must not change the result).
// The cost of such hosts is measured by bench/costly_inputs.cpp, not here: a time limit would
// make a finding of a busy machine.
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

std::optional<std::string> host_of(const std::string& host) {
  try {
    return std::string(rh::url::parse("https://" + host + "/").host());
  } catch (const rh::Error&) {
    return std::nullopt;
  }
}

std::string copies(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += '.';
    out += unit;
  }
  return out;
}

void check_host_copies(std::string_view unit) {
  if (unit.empty() || unit.size() > 64) return;
  for (char c : unit) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || std::string_view("/\\?#@:[]").find(c) != std::string_view::npos) return;
  }
  const std::optional<std::string> one = host_of(std::string(unit));
  // A host that reads as an IPv4 address is one no longer once copied.
  if (one && one->find_first_not_of("0123456789.") == std::string::npos) return;
  const std::size_t n = 2048 / unit.size() + 2;
  const std::optional<std::string> many = host_of(copies(unit, n));
  if (one.has_value() != many.has_value()) std::abort();
  if (one && *many != copies(*one, n)) std::abort();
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
  check_host_copies(reference);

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
