#pragma once
// Plain log lines: each starts with its component tag ("[Proxy] ...") and goes whole to
// standard output (progress, information) or standard error (errors, warnings, retries).
// There are no levels and no log file. Lines from different threads never interleave.

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace rh::log {

void write_line(std::FILE* stream, std::string_view line);

template <class... Args>
void out(fmt::format_string<Args...> f, Args&&... args) {
  write_line(stdout, fmt::format(f, std::forward<Args>(args)...));
}

template <class... Args>
void err(fmt::format_string<Args...> f, Args&&... args) {
  write_line(stderr, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace rh::log
