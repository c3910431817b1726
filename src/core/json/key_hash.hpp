#pragma once
// The hash of object keys for the loose reader's member index. Keys come from outside (an
// engine reply, a repository's plugin list), so the hash is keyed: SipHash with a key drawn at
// random once per process. Keys built to share one hash would otherwise turn the index into a
// list and make reading an object quadratic in its size.

#include <cstdint>
#include <string_view>

namespace rh::json {

std::uint64_t key_hash(std::string_view key);

}  // namespace rh::json
