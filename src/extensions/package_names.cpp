#include "extensions/package_names.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>

#include <fmt/format.h>

#include "core/error.hpp"

namespace rh::extensions {

namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string lower_case(std::string_view text) {
  icu::UnicodeString u = unicode(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  unicode(bytes).toUTF8String(out);
  return out;
}

std::string plugin_id(std::string_view name, std::int32_t version) {
  std::string id = lower_case(name);
  for (char& c : id) {
    if (c == ' ') c = '_';
  }
  return fmt::format("{}_{}", id, version);
}

std::optional<std::string_view> file_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string_view file_stem(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return file_name;
  return file_name.substr(0, dot);
}

std::string package_file_name(std::string_view name, std::string_view plugin_url) {
  std::string base(name);
  for (char& c : base) {
    if (c == ' ') c = '_';
  }
  // The name becomes a file name as it stands, so anything that would make it a path, or no
  // name at all, is refused rather than cleaned: a cleaned name would no longer match the
  // plugin when it is removed by name.
  if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
      base.find('\0') != std::string::npos) {
    std::string shown;
    for (char c : lossy_utf8(name)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw Error(fmt::format("Invalid plugin name \"{}\": it must be a file name inside the plugins folder", shown));
  }
  return base + (plugin_url.ends_with(".jar") ? ".jar" : ".rh3");
}

std::string system_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

}  // namespace rh::extensions
