/*
 * Writes each log line with one fwrite and a flush under a shared lock, so every line appears
 * whole and at once.
 */
#include "core/log.hpp"

#include <mutex>
#include <string>

namespace rh::log {

void write_line(std::FILE* stream, std::string_view line) {
  static std::mutex mutex;
  std::string text(line);
  text.push_back('\n');
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace rh::log
