#pragma once
// A quick scan of HTML markup, before it is parsed, for what would make the tree builder's work
// grow with the square of the input: elements nested thousands deep (each new tag searches the
// whole stack of open elements) and tags with thousands of attributes (each attribute is
// compared with all before it).
//
// The scan reads tags as the tokenizer does and keeps its own stack of elements a tag leaves
// open. Where it cannot tell what the tree builder will do (text of <script> and the like,
// elements closed implicitly, mis-nested end tags), it keeps elements open rather than closing
// them, so its depth is an upper bound for any sane page, not an exact one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rh::catalogue {

struct MarkupLimits {
  std::size_t max_depth = 1024;      // elements open at once
  std::size_t max_attributes = 1024;  // attributes of one tag
};

// Why the markup is beyond the limits ("elements nest more than 1024 deep"), or nothing.
// Time and memory grow linearly with the markup (times the depth limit at most).
std::optional<std::string> markup_beyond_limits(std::string_view html, const MarkupLimits& limits = {});

}  // namespace rh::catalogue
