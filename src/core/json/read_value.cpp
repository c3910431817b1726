/*
 * Out-of-line helpers for reading from a parsed document: the invalid-type throw, and the mapping
 * of a document number onto a Number.
 */
#include "core/json/read_value.hpp"

namespace rh::json::detail {

void fail_value_type(const Value& v, std::string_view expected) {
  throw ReadError(invalid_type(unexpected(v), expected));
}

Number value_number(const Value& v, std::string_view expected) {
  Number n;
  switch (v.type()) {
    case Value::value_t::number_unsigned:
      n.kind = Number::Kind::Unsigned;
      n.u = v.get<std::uint64_t>();
      return n;
    // A non-negative signed value is filed as Unsigned, so range checks see the same kinds as
    // reading text, where only negatives are Signed.
    case Value::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      if (i >= 0) {
        n.kind = Number::Kind::Unsigned;
        n.u = static_cast<std::uint64_t>(i);
      } else {
        n.kind = Number::Kind::Signed;
        n.i = i;
      }
      return n;
    }
    case Value::value_t::number_float:
      n.kind = Number::Kind::Float;
      n.f = v.get<double>();
      return n;
    // Any other node type throws, naming the node and the expected kind.
    default: fail_value_type(v, expected);
  }
}

}  // namespace rh::json::detail
