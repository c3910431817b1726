#include "core/json/value.hpp"

#include "core/json/number.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/text_writer.hpp"

namespace rh::json {

void ObjectBuilder::add(std::string key, Value value) {
  // The ordered map's own vector of members: its map operations search the keys one by one.
  auto& members = static_cast<Value::object_t::Container&>(object_.get_ref<Value::object_t&>());
  if (index_.empty() && members.size() < kIndexFrom) {
    for (auto& member : members) {
      if (member.first == key) {
        member.second = std::move(value);
        return;
      }
    }
  } else {
    if (index_.empty()) {
      index_.reserve(members.size() * 2);
      for (std::size_t i = 0; i < members.size(); ++i) index_.emplace(members[i].first, i);
    }
    const auto [at, added] = index_.try_emplace(key, members.size());
    if (!added) {
      members[at->second].second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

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
