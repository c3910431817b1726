/*
 * Implements the out-of-line TextWriter methods: integer output, string escaping and recursive
 * output of a free-form Value. string copies runs of ordinary bytes in one append each, found with
 * the shared byte-class table; it escapes special bytes and copies valid multi-byte UTF-8
 * sequences whole. value dispatches on the Value's type and recurses into arrays and objects,
 * putting commas between members.
 */
#include "core/json/text_writer.hpp"

#include <array>
#include <charconv>

#include "core/json/utf8.hpp"

namespace rh::json {
namespace {

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: break;
  }
  const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(esc, sizeof esc);
}

template <class I>
void append_integer(std::string& out, I v) {
  // 24 bytes holds the longest 64-bit integer text (20 characters), so to_chars cannot run out of
  // room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

void TextWriter::integer(std::int64_t v) { append_integer(out_, v); }

void TextWriter::unsigned_integer(std::uint64_t v) { append_integer(out_, v); }

void TextWriter::string(std::string_view s) {
  out_.push_back('"');
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  const auto end = p + s.size();
  while (p != end) {
    const unsigned char* run = p;
    while (p != end && detail::kStringByteClass[*p] == detail::kOrdinaryByte) ++p;
    out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    if (detail::kStringByteClass[*p] == detail::kSpecialByte) {
      append_escape(out_, *p++);
      continue;
    }
    // A zero length means a malformed or truncated sequence; only its first byte becomes one
    // U+FFFD, and scanning resumes at the following byte.
    const std::size_t n = detail::utf8_sequence_length(p, end);
    if (n == 0) {
      out_.append("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
      ++p;
    } else {
      out_.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  out_.push_back('"');
}

void TextWriter::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean: boolean(v.get<bool>()); return;
    case Value::value_t::number_integer: integer(v.get<std::int64_t>()); return;
    case Value::value_t::number_unsigned: unsigned_integer(v.get<std::uint64_t>()); return;
    case Value::value_t::number_float: f64(v.get<double>()); return;
    case Value::value_t::string: string(v.get_ref<const std::string&>()); return;
    case Value::value_t::array: {
      raw('[');
      bool first = true;
      for (const auto& element : v) {
        if (!first) raw(',');
        first = false;
        value(element);
      }
      raw(']');
      return;
    }
    case Value::value_t::object: {
      raw('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) raw(',');
        first = false;
        string(it.key());
        raw(':');
        value(*it);
      }
      raw('}');
      return;
    }
    // Binary and discarded values have no JSON form and are written as null, like null itself.
    case Value::value_t::null:
    case Value::value_t::binary:
    case Value::value_t::discarded: null(); return;
  }
  // Reached only for a type value outside the listed cases.
  null();
}

}  // namespace rh::json
