/*
 * Builds Environment lookups over getenv or a fixed table, and filters values into text;
 * is_valid_utf8 walks the bytes one sequence at a time, rejecting bad lead or continuation bytes,
 * truncated sequences, overlong forms, surrogates and values past U+10FFFF.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <memory>

namespace rh::platform {

Environment Environment::process() {
  // getenv is called on each lookup, so the value is read when asked, not when the Environment is
  // made.
  return Environment([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

Environment Environment::from_map(std::map<std::string, std::string, std::less<>> vars) {
  // Copies of the Environment share this one map through the lambda's shared_ptr.
  auto table = std::make_shared<const std::map<std::string, std::string, std::less<>>>(std::move(vars));
  return Environment([table](std::string_view name) -> std::optional<std::string> {
    auto it = table->find(name);
    if (it == table->end()) return std::nullopt;
    return it->second;
  });
}

std::optional<std::string> Environment::text(std::string_view name) const {
  auto value = lookup_(name);
  if (!value || value->empty() || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      // A continuation byte (10xxxxxx) or a byte from F8 up cannot start a sequence.
      return false;
    }
    // The last continuation byte sits at i + extra, which must be below n: a lone C3 at the end
    // gives i=0, extra=1, n=1 and is rejected.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to cp 0 with extra=1, below 0x80, so it is refused as overlong.
    if (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace rh::platform
