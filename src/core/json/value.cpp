/*
 * Builds JSON objects in insertion order, adding a hash index once an object grows past kIndexFrom
 * members; take moves the members into a Value and empties the builder. Also holds loose parsing,
 * compact dumping and the type descriptions used in the reader's messages.
 */
#include "core/json/value.hpp"

#include "core/json/key_hash.hpp"
#include "core/json/number.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/text_writer.hpp"

namespace rh::json {

void ObjectBuilder::add(std::string key, Value value) {
  // Without an index, a linear scan finds a repeated key and replaces only its value, so the
  // member keeps its first position.
  if (slots_.empty() && members_.size() < kIndexFrom) {
    for (auto& member : members_) {
      if (member.first == key) {
        member.second = std::move(value);
        return;
      }
    }
    members_.emplace_back(std::move(key), std::move(value));
    // The sixteenth new member builds the index, and every later add takes the hashed path below.
    if (members_.size() == kIndexFrom) grow_index();
    return;
  }
  const std::uint64_t hash = key_hash(key);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  // Linear probing: each occupied slot holds a member position plus one, and the stored hash is
  // compared before the key text.
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    const std::size_t i = slots_[at] - 1;
    if (hashes_[i] == hash && members_[i].first == key) {
      members_[i].second = std::move(value);
      return;
    }
  }
  // An empty slot ends the search, so the key is new; it goes at the back, and its slot records
  // the new size (position plus one).
  slots_[at] = static_cast<std::uint32_t>(members_.size() + 1);
  hashes_.push_back(hash);
  members_.emplace_back(std::move(key), std::move(value));
  if (2 * members_.size() > slots_.size()) grow_index();  // keep it at most half full
}

void ObjectBuilder::grow_index() {
  // Each member takes at least four bytes of text, so positions fit 32 bits below 16 GiB.
  hashes_.resize(members_.size());
  // At least 64 slots, doubled until there are four per member: 16 members give 64 slots and 33
  // give 256, so the table is at most a quarter full after a rebuild.
  std::size_t size = 64;
  while (size < 4 * members_.size()) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    // Members added before the index existed have no stored hash; resize filled their entries with
    // 0, which is taken as not yet computed.
    if (i >= hashes_.size() || hashes_[i] == 0) hashes_[i] = key_hash(members_[i].first);
    std::size_t at = static_cast<std::size_t>(hashes_[i]) & (size - 1);
    while (slots_[at] != 0) at = (at + 1) & (size - 1);
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

Value ObjectBuilder::take() {
  Value object = Value::object();
  // Straight into the ordered map's own vector of members: its map operations would search
  // the keys one by one.
  auto& members = static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
  members.reserve(members_.size());
  for (auto& [key, value] : members_) members.emplace_back(std::move(key), std::move(value));
  // With all three containers cleared, the builder starts over on the small, unindexed path.
  members_.clear();
  slots_.clear();
  hashes_.clear();
  return object;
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
    // Null and discarded values leave the switch and share the fallback text below.
    case Value::value_t::null:
    case Value::value_t::discarded: break;
  }
  return "null";
}

}  // namespace rh::json
