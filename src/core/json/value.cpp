#include "core/json/value.hpp"

#include "core/json/number.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/text_writer.hpp"

namespace rh::json {

Value parse_loose(std::string_view text) {
  TextReader reader(text);
  Value value = reader.parse_value();
  reader.end();
  return value;
}

std::string dump(const Value& value) {
  TextWriter writer;
  writer.value(value);
  return writer.take();
}

std::string unexpected(const Value& value) {
  Number n;
  switch (value.type()) {
    case Value::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer:
      n.kind = Number::Kind::Signed;
      n.i = value.get<std::int64_t>();
      return describe(n);
    case Value::value_t::number_unsigned:
      n.kind = Number::Kind::Unsigned;
      n.u = value.get<std::uint64_t>();
      return describe(n);
    case Value::value_t::number_float:
      n.kind = Number::Kind::Float;
      n.f = value.get<double>();
      return describe(n);
    case Value::value_t::string: return describe_string(value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "byte array";
    case Value::value_t::null:
    case Value::value_t::discarded: break;
  }
  return "null";
}

}  // namespace rh::json
