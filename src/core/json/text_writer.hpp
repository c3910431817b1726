#pragma once
// Compact JSON text output: strings escaped as serde_json does (\" \\ \b \f \n \r \t, other
// control bytes as \u00xx), invalid UTF-8 replaced by U+FFFD, floats in shortest form.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/number.hpp"
#include "core/json/value.hpp"

namespace rh::json {

class TextWriter {
 public:
  std::string& out() { return out_; }
  std::string take() { return std::move(out_); }

  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view s) { out_.append(s); }
  void null() { out_.append("null"); }
  void boolean(bool b) { out_.append(b ? "true" : "false"); }
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void f64(double v) {
    if (std::isfinite(v)) {
      append_f64(out_, v);
    } else {
      null();
    }
  }
  void string(std::string_view s);
  // A key known to need no escaping (a record field name), followed by the colon.
  void plain_key(std::string_view name) {
    out_.push_back('"');
    out_.append(name);
    out_.append("\":");
  }
  void value(const Value& v);

 private:
  std::string out_;
};

}  // namespace rh::json
