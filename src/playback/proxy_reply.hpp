#pragma once
// One reply of the stream proxy as the handlers build it and the server writes it.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.hpp"

namespace rh::playback {

// A body passed on as it arrives (large upstream resources). Destroying it abandons the rest.
class StreamedBody {
 public:
  virtual ~StreamedBody() = default;
  // The next piece of the body; an empty view at its end. Throws when the source fails.
  virtual Task<std::string_view> next_chunk() = 0;
};

struct ProxyReply {
  unsigned status = 200;
  // Header fields in the order they are sent; names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  // The whole body, sent from body_offset on (a repaired segment drops its first bytes);
  // "content-length" is added from it. Unused when `stream` is set.
  std::string body;
  std::size_t body_offset = 0;
  // A streamed body; its "content-length", if any, is among `headers`.
  std::unique_ptr<StreamedBody> stream;

  std::string_view body_view() const { return std::string_view(body).substr(body_offset); }
  // Replaces the value of the first field with this name, or appends the field.
  void set_header(std::string_view name, std::string value);
  const std::string* find_header(std::string_view name) const;
};

inline ProxyReply empty_reply(unsigned status) {
  ProxyReply reply;
  reply.status = status;
  return reply;
}

}  // namespace rh::playback
