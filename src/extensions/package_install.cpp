#include "extensions/package_install.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/url.hpp"
#include "extensions/java_discovery.hpp"
#include "extensions/package_names.hpp"
#include "extensions/repository_fetch.hpp"
#include "extensions/repository_links.hpp"
#include "extensions/zip_reader.hpp"

namespace rh::extensions {
namespace {

namespace fs = std::filesystem;

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the system's error number, or 0.
  int close() {
    const int r = ::close(std::exchange(fd_, -1));
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// A new empty file next to `dest`, named so that no listing takes it for a package (a leading
// "." and the extension "part"); removed when it goes unless kept.
class TempFile {
 public:
  explicit TempFile(const fs::path& dest) {
    std::string pattern = (dest.parent_path() / ("." + dest.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw Error(system_error_text(errno));
    ::close(fd);
    // mkostemp needs the random part last; the extension marks it as no package.
    path_ = pattern + ".part";
    if (::rename(pattern.c_str(), path_.c_str()) != 0) {
      const int error = errno;
      ::unlink(pattern.c_str());
      throw Error(system_error_text(error));
    }
  }
  ~TempFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const fs::path& path() const { return path_; }

  // Moves the file to `dest`, replacing what is there.
  void commit(const fs::path& dest) {
    if (::rename(path_.c_str(), dest.c_str()) != 0) throw Error(system_error_text(errno));
    kept_ = true;
  }

 private:
  fs::path path_;
  bool kept_ = false;
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the bytes to `dest` whole or not at all.
void write_file_atomically(const fs::path& dest, std::string_view bytes) {
  TempFile temp(dest);
  Fd fd(::open(temp.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) throw Error(system_error_text(errno));
  write_all(fd.get(), bytes);
  if (::fsync(fd.get()) != 0) throw Error(system_error_text(errno));
  if (const int error = fd.close()) throw Error(system_error_text(error));
  temp.commit(dest);
}

// Refuses what cannot be copied as a package: a FIFO, socket or device would block or never
// end. A folder keeps the system's own text (reading it fails with "Is a directory").
void check_regular_file(const struct stat& status, const fs::path& path) {
  if (S_ISREG(status.st_mode)) return;
  if (S_ISDIR(status.st_mode)) throw Error(system_error_text(EISDIR));
  throw Error(fmt::format("Not a regular file: {}", path_text(path)));
}

// Copies `source` to `dest` whole or not at all. Failures carry the system's text for the
// step that failed (reading a folder gives "Is a directory").
void copy_file_atomically(const fs::path& source, const fs::path& dest) {
  // Opened without blocking, so that a FIFO swapped in after the check cannot hold the open.
  Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) throw Error(system_error_text(errno));
  struct stat status {};
  if (::fstat(in.get(), &status) != 0) throw Error(system_error_text(errno));
  check_regular_file(status, source);
  ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
  TempFile temp(dest);
  Fd out(::open(temp.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (out.get() < 0) throw Error(system_error_text(errno));
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(system_error_text(errno));
    if (n == 0) break;
    write_all(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  if (::fsync(out.get()) != 0) throw Error(system_error_text(errno));
  if (const int error = out.close()) throw Error(system_error_text(error));
  temp.commit(dest);
}

bool ascii_hex_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The file name of a path: its last component, when that is a name. Empty and "." components
// do not count (so "dir/" names "dir"); a root, "." or a path ending in ".." names nothing.
std::optional<std::string> final_component(std::string_view path) {
  std::optional<std::string> last;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t slash = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") last = std::string(part);
    pos = slash + 1;
  }
  if (last == "..") return std::nullopt;
  return last;
}

Task<void> reload_ignoring_outcome(EngineClient& engine) {
  try {
    co_await engine.reload_extensions();
  } catch (const std::exception&) {
    // A stopped engine reads the folder when it starts.
  }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw Error("SHA-256 is not available");
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::optional<std::string> expected_sha256(const std::optional<std::string>& file_hash) {
  if (!file_hash) return std::nullopt;
  std::string_view text = trim_white_space(*file_hash);
  if (text.empty()) return std::nullopt;
  constexpr std::string_view kPrefix = "sha256:";
  if (text.size() > kPrefix.size() && ascii_hex_equal(text.substr(0, kPrefix.size()), kPrefix)) {
    text.remove_prefix(kPrefix.size());
  }
  if (text.size() != 64) return std::nullopt;
  std::string hex;
  hex.reserve(64);
  for (char c : text) {
    if (c >= '0' && c <= '9') hex += c;
    else if (c >= 'a' && c <= 'f') hex += c;
    else if (c >= 'A' && c <= 'F') hex += static_cast<char>(c - 'A' + 'a');
    else return std::nullopt;
  }
  return hex;
}

Task<fs::path> download_extension(Runtime& runtime, std::shared_ptr<const PluginManager> manager,
                                  std::shared_ptr<http::Client> client, PluginManifest plugin) {
  const fs::path dest = manager->plugins_dir / package_file_name(plugin.name, plugin.plugin_url);
  log::out("[PluginManager] Downloading extension from {} to {}", plugin.plugin_url, path_text(dest));
  if (!url::scheme_is_http_or_https(plugin.plugin_url)) {
    throw Error(fmt::format("Unsupported plugin URL {}: only http and https are fetched", plugin.plugin_url));
  }

  http::Request request(plugin.plugin_url);
  request.max_body = kPackageBodyCap;
  http::Response response = co_await client->send(std::move(request));
  if (response.status < 200 || response.status > 299) {
    throw Error(fmt::format("Download of {} failed: HTTP {} ({})", plugin.plugin_url, response.status,
                            status_reason(response.status).value_or("Error")));
  }
  const std::optional<std::string> expected = expected_sha256(plugin.file_hash);
  if (!expected && plugin.file_hash && !trim_white_space(*plugin.file_hash).empty()) {
    log::out("[PluginManager] File hash of '{}' is not a SHA-256 ({}); the package is not checked against it",
             plugin.name, *plugin.file_hash);
  }

  // Hashing, writing, syncing and opening the archive are file work: the blocking pool's.
  auto save = [dest, expected, name = plugin.name, body = std::move(response.body)] {
    if (expected) {
      const std::string actual = sha256_hex(body);
      if (actual != *expected) {
        throw Error(fmt::format("Package of '{}' does not match its SHA-256 hash: expected {}, got {}", name,
                                *expected, actual));
      }
    }
    write_file_atomically(dest, body);
    if (dest.filename().native().ends_with(".rh3")) {
      try {
        const ZipArchive archive = ZipArchive::open(dest);
        log::out("[PluginManager] Verified archive with {} files", archive.entries().size());
      } catch (const std::exception&) {
        // Not a readable archive: kept all the same; the listing shows its fallback record.
      }
    }
  };
  auto saving = run_blocking(runtime, std::move(save));  // named: see the g++ 12 co_await pitfall
  co_await std::move(saving);
  log::out("[PluginManager] Successfully installed extension '{}'", plugin.name);
  co_return dest;
}

Task<std::string> install_plugin(std::shared_ptr<const shell::AppState> state, PluginManifest plugin) {
  auto client = state->plugin_manager->client;
  const fs::path saved = co_await download_extension(state->engine->runtime(), state->plugin_manager, client, std::move(plugin));
  co_await reload_ignoring_outcome(*state->engine);
  co_return path_text(saved);
}

Task<std::size_t> install_all_plugins(std::shared_ptr<const shell::AppState> state,
                                      std::vector<PluginManifest> plugins) {
  std::size_t count = 0;
  auto client = state->plugin_manager->client;
  for (PluginManifest& plugin : plugins) {
    try {
      co_await download_extension(state->engine->runtime(), state->plugin_manager, client, std::move(plugin));
      ++count;
    } catch (const std::exception&) {
      // Skipped; the next plugin is tried.
    }
  }
  co_await reload_ignoring_outcome(*state->engine);
  co_return count;
}

Task<std::string> install_plugin_from_file(std::shared_ptr<const shell::AppState> state, std::string file_path) {
  const fs::path source(file_path);
  const std::optional<std::string> name = final_component(file_path);
  const fs::path plugins_dir = state->plugin_manager->plugins_dir;
  auto copy = [source, file_path, name, plugins_dir]() -> fs::path {
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0) throw Error(fmt::format("File does not exist: {}", file_path));
    if (!name) throw Error("Invalid file path");
    check_regular_file(status, source);
    const fs::path dest = plugins_dir / *name;
    std::error_code same_ec;
    // Copying a file onto itself would empty it first; it already is where it belongs.
    if (!fs::equivalent(source, dest, same_ec)) copy_file_atomically(source, dest);
    return dest;
  };
  auto copying = run_blocking(state->engine->runtime(), std::move(copy));  // named: g++ 12 co_await pitfall
  const fs::path dest = co_await std::move(copying);
  log::out("[PluginManager] Installed local plugin file to {}", path_text(dest));
  co_await reload_ignoring_outcome(*state->engine);
  co_return path_text(dest);
}

}  // namespace rh::extensions
