#pragma once
// Small text forms of the player's log lines and command arguments.

#include <string>
#include <string_view>

namespace rh::playback {

// A text in the log's debug form: in double quotes, with quotes, backslashes and control
// characters escaped ("a\"b\n").
std::string debug_string(std::string_view text);

// A number in the log's debug form: always with a fraction part (25.0, 2.5), exponent form
// for very small or very large magnitudes (1e-7, 1e21).
std::string debug_number(double value);

// The shortest decimal form that reads back to the same value, without exponent and without
// a trailing ".0" (12, 12.5, -10, 0.0001).
std::string number_text(double value);

// The text with trailing white space (Unicode White_Space) removed.
std::string_view trim_end_white_space(std::string_view text);

// The text with the values of the query parameters "token" and "headers" replaced by "***":
// the stream proxy's secret and a source's header values never reach a log line.
std::string redact_secrets(std::string_view text);

}  // namespace rh::playback
