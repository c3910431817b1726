#include "platform/folder_opener.hpp"

#include <gio/gio.h>

#include <string>
#include <system_error>

#include "core/error.hpp"

namespace rh::platform {

void open_folder_with_system(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) throw Error(ec.message());
  GError* error = nullptr;
  // g_filename_to_uri percent-encodes every byte a URI cannot carry as it is.
  gchar* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error ? error->message : "the path has no file URI";
    if (error) g_error_free(error);
    throw Error(message);
  }
  const bool launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!launched) {
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    throw Error(message);
  }
}

}  // namespace rh::platform
