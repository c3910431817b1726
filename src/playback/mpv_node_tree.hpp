#pragma once
// A JSON value as libmpv's node tree, for commands and properties given as nodes.

#include <mpv/client.h>

#include <deque>
#include <string_view>
#include <vector>

#include "core/json/value.hpp"

namespace rh::playback {

// Whether a text holds a NUL character: libmpv would read it cut short there.
inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Strings, flags, integers, numbers, arrays and maps; null becomes an empty node. The nodes
// point into the value and into the tree's own lists: both must outlive every use of root().
class MpvNodeTree {
 public:
  explicit MpvNodeTree(const json::Value& value) : root_(build(value)) {}
  MpvNodeTree(const MpvNodeTree&) = delete;
  MpvNodeTree& operator=(const MpvNodeTree&) = delete;

  mpv_node* root() { return &root_; }

  // Whether a key or a text anywhere in the value holds a NUL character.
  static bool holds_nul(const json::Value& value);

 private:
  mpv_node build(const json::Value& value);

  // Deque elements stay where they are while more lists are added.
  std::deque<std::vector<mpv_node>> values_;
  std::deque<std::vector<char*>> keys_;
  std::deque<mpv_node_list> lists_;
  mpv_node root_;
};

}  // namespace rh::playback
