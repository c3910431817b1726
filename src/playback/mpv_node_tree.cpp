/*
 * Turns a JSON value into libmpv's node tree without copying any text: string nodes and map keys
 * point straight at the value's own strings. Each array or map gets a node vector, a key vector
 * and a list record appended to the tree's deques. The static holds_nul walks the same shape to
 * find texts that libmpv would read cut short.
 */
#include "playback/mpv_node_tree.hpp"

#include <string>

namespace rh::playback {

bool MpvNodeTree::holds_nul(const json::Value& value) {
  if (value.is_string()) return playback::holds_nul(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      if (playback::holds_nul(it.key()) || holds_nul(it.value())) return true;
  } else if (value.is_array()) {
    for (const auto& item : value)
      if (holds_nul(item)) return true;
  }
  return false;
}

// For a container, its values and keys vectors are appended before the recursion and its list
// record after it. Deque growth leaves earlier elements where they are, so pointers already taken
// into them stay valid while the children append their own storage.
mpv_node MpvNodeTree::build(const json::Value& value) {
  mpv_node node{};
  switch (value.type()) {
    case json::Value::value_t::string:
      node.format = MPV_FORMAT_STRING;
      node.u.string = const_cast<char*>(value.get_ref<const std::string&>().c_str());
      break;
    case json::Value::value_t::boolean:
      node.format = MPV_FORMAT_FLAG;
      node.u.flag = value.get<bool>() ? 1 : 0;
      break;
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
      node.format = MPV_FORMAT_INT64;
      node.u.int64 = value.get<std::int64_t>();
      break;
    case json::Value::value_t::number_float:
      node.format = MPV_FORMAT_DOUBLE;
      node.u.double_ = value.get<double>();
      break;
    case json::Value::value_t::array:
    case json::Value::value_t::object: {
      auto& values = values_.emplace_back();
      auto& keys = keys_.emplace_back();
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (value.is_object()) keys.push_back(const_cast<char*>(it.key().c_str()));
        values.push_back(build(it.value()));
      }
      auto& list = lists_.emplace_back();
      list.num = static_cast<int>(values.size());
      list.values = values.data();
      // Arrays still append an empty entry to keys_, but their list gets null keys so libmpv reads
      // them as a plain array.
      list.keys = value.is_object() ? keys.data() : nullptr;
      node.format = value.is_object() ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
      node.u.list = &list;
      break;
    }
    default:
      node.format = MPV_FORMAT_NONE;
      break;
  }
  return node;
}

}  // namespace rh::playback
