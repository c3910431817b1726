#include "platform/folder_opener.hpp"

#include <gio/gio.h>

#include <string>
#include <system_error>

#include "core/error.hpp"

namespace rh::platform {

namespace {

// How long a file manager may take to answer ShowItems (it may be started for the call).
constexpr int kShowItemsTimeoutMs = 10'000;

// The absolute file URI of `path`; g_filename_to_uri percent-encodes every byte a URI cannot
// carry as it is. Throws rh::Error when the path has none.
std::string file_uri(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) throw Error(ec.message());
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.lexically_normal().c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error ? error->message : "the path has no file URI";
    if (error) g_error_free(error);
    throw Error(message);
  }
  std::string text(uri);
  g_free(uri);
  return text;
}

// Whether a session bus is named: its address in the environment, or the per-user bus socket.
// GLib would otherwise start a bus of its own through dbus-launch, which outlives the program.
bool session_bus_named() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime_dir = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime_dir || !*runtime_dir) return false;
  std::error_code ec;
  return std::filesystem::is_socket(std::filesystem::path(runtime_dir) / "bus", ec);
}

}  // namespace

bool show_file_in_file_manager(const std::filesystem::path& file) {
  const std::string uri = file_uri(file);
  if (!session_bus_named()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  // ShowItems(as uris, s startup_id). The bus starts an activatable file manager for the call.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
      &error);
  g_object_unref(bus);
  if (answer == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(answer);
  return true;
}

void open_folder_with_system(const std::filesystem::path& folder) {
  const std::string uri_text = file_uri(folder);
  const char* uri = uri_text.c_str();
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  if (!launched) {
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    throw Error(message);
  }
}

}  // namespace rh::platform
