// Names that come with packages and repositories: repository links as users paste them, and
// plugin names turned into ids and file names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "extensions/package_names.hpp"
#include "extensions/repository_links.hpp"

// Drives package and repository names with the whole input: repository link normalization,
// trimming, lower-casing, lossy UTF-8 and plugin ids, where the int32 argument is the size minus
// three and so is negative for inputs under three bytes. A found extension and the stem must add
// up, with one separator byte, to the input; with no extension the stem is the whole input. The
// package file name is built from the input split at its first line feed, the second part empty
// when there is none, and must hold no slash or NUL and be neither "." nor "..", while an
// rh::Error counts as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ext = rh::extensions;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ext::RepositoryHosts hosts;
  (void)ext::normalize_repository_url(input, hosts);
  (void)ext::trim_white_space(input);
  (void)ext::lower_case(input);
  (void)ext::lossy_utf8(input);
  (void)ext::plugin_id(input, static_cast<std::int32_t>(size) - 3);
  if (auto extension = ext::file_extension(input)) {
    if (ext::file_stem(input).size() + extension->size() + 1 != input.size()) std::abort();
  } else if (ext::file_stem(input) != input) {
    std::abort();
  }
  const std::size_t newline = input.find('\n');
  try {
    const std::string name = ext::package_file_name(input.substr(0, newline),
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        name == "." || name == "..") {
      std::abort();
    }
  } catch (const rh::Error&) {
  }
  return 0;
}
