#pragma once
// UTF-8 well-formedness, for text read from the database and for the database path.

#include <string_view>

namespace rh::storage {

// True when `text` is well-formed UTF-8 (no stray bytes, overlong forms or surrogates).
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace rh::storage
