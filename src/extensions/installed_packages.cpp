#include "extensions/installed_packages.hpp"

#include <dirent.h>
#include <time.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/json/utf8.hpp"
#include "extensions/zip_reader.hpp"

namespace rh::extensions {
namespace {

constexpr std::array<std::string_view, 2> kPackageExtensions{"rh3", "jar"};
constexpr std::string_view kStemWhenNotUnicode = "Extension";
// Folders whose records are kept; listing another one beyond this forgets the others.
constexpr std::size_t kMaxCachedFolders = 8;

std::string system_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

// The extension is the text after the last "."; a name whose only "." is its first character
// has none.
std::optional<std::string_view> extension_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string_view stem_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return file_name;
  return file_name.substr(0, dot);
}

bool is_package_name(std::string_view file_name) {
  const auto ext = extension_of(file_name);
  return ext && std::find(kPackageExtensions.begin(), kPackageExtensions.end(), *ext) != kPackageExtensions.end();
}

// Length of the longest start of a UTF-8 sequence at p that could still become valid (at
// least 1): the bytes one U+FFFD replaces.
std::size_t invalid_run(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::size_t need = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  if (p + n < end && p[n] >= lo && p[n] <= hi) {
    ++n;
    while (n <= need && p + n < end && (p[n] & 0xC0) == 0x80) ++n;
  }
  return std::min(n, need);
}

// The text with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p != end) {
    const std::size_t n = json::detail::utf8_sequence_length(p, end);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out.append("\xEF\xBF\xBD");
      p += invalid_run(p, end);
    }
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "plugin.json" or "manifest.json", at the root or in any folder; case-sensitive.
bool is_manifest_name(std::string_view name) {
  for (std::string_view m : {"plugin.json", "manifest.json"}) {
    if (name == m || (ends_with(name, m) && name[name.size() - m.size() - 1] == '/')) return true;
  }
  return false;
}

// The data URL prefix for an icon entry, or nullopt when the name is no icon's. Names are
// compared lower-cased; every icon name is ASCII, so folding ASCII letters is enough.
std::optional<std::string_view> icon_kind(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct IconName {
    std::string_view file;
    std::string_view prefix;
  };
  static constexpr std::array<IconName, 3> kIcons{{{"icon.png", "data:image/png;base64,"},
                                                    {"icon.jpg", "data:image/jpeg;base64,"},
                                                    {"icon.jpeg", "data:image/jpeg;base64,"}}};
  for (const auto& icon : kIcons) {
    if (lower == icon.file || ends_with(lower, "/" + std::string(icon.file))) return icon.prefix;
  }
  return std::nullopt;
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The first manifest entry that reads whole as UTF-8 JSON; unreadable ones are passed over.
std::optional<json::Value> find_manifest(const ZipArchive& archive) {
  for (const ZipEntry& entry : archive.entries()) {
    if (!is_manifest_name(entry.name)) continue;
    try {
      if (auto manifest = parse_package_manifest(archive.read(entry, kManifestEntryCap))) return manifest;
    } catch (const ZipError&) {
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_icon(const ZipArchive& archive) {
  for (const ZipEntry& entry : archive.entries()) {
    const auto prefix = icon_kind(entry.name);
    if (!prefix) continue;
    try {
      const std::string bytes = archive.read(entry, kIconEntryCap);
      return std::string(*prefix) + base64(bytes);
    } catch (const ZipError&) {
    }
  }
  return std::nullopt;
}

PackageFile package_file(const std::filesystem::path& path, std::optional<std::int64_t> size) {
  const std::string name = path.filename().native();
  const std::string_view stem = stem_of(name);
  return PackageFile{lossy_utf8(path.native()),
                     json::detail::valid_utf8(stem) ? std::string(stem) : std::string(kStemWhenNotUnicode), size};
}

// The folder's entry names, sorted by their bytes.
std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) throw rh::Error(system_error_text(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (!entry) {
      if (errno != 0) throw rh::Error(system_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

PluginManifest read_installed_package(const std::filesystem::path& path, std::optional<std::int64_t> size) {
  const PackageFile file = package_file(path, size);
  try {
    const ZipArchive archive = ZipArchive::open(path);
    const auto manifest = find_manifest(archive);
    if (!manifest) return fallback_package_record(file);
    PluginManifest record = record_from_package_manifest(*manifest, file);
    if (!record.icon_url) record.icon_url = find_icon(archive);
    return record;
  } catch (const std::exception&) {
    // Not a file, not a ZIP archive, or not readable: the package still gets a record.
    return fallback_package_record(file);
  }
}

InstalledPackagesCache::FileKey InstalledPackagesCache::key_of(const struct stat& s) {
  constexpr std::int64_t kNs = 1'000'000'000;
  return FileKey{static_cast<std::uint64_t>(s.st_dev),
                 static_cast<std::uint64_t>(s.st_ino),
                 static_cast<std::uint32_t>(s.st_mode),
                 static_cast<std::int64_t>(s.st_size),
                 static_cast<std::int64_t>(s.st_mtim.tv_sec) * kNs + s.st_mtim.tv_nsec,
                 static_cast<std::int64_t>(s.st_ctim.tv_sec) * kNs + s.st_ctim.tv_nsec};
}

std::vector<PluginManifest> InstalledPackagesCache::list(const std::filesystem::path& plugins_dir) {
  struct stat dir_status {};
  if (::stat(plugins_dir.c_str(), &dir_status) != 0) return {};
  const std::vector<std::string> names = folder_names(plugins_dir);
  const std::string folder = plugins_dir.native();

  std::shared_ptr<const FolderCache> known;
  {
    std::lock_guard lock(mutex_);
    if (auto it = folders_.find(folder); it != folders_.end()) known = it->second;
  }

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settled_before = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec -
                                      static_cast<std::int64_t>(settle_time_.count());

  std::vector<PluginManifest> records;
  records.reserve(names.size());
  auto seen = std::make_shared<FolderCache>();
  seen->reserve(names.size());
  std::uint64_t read_count = 0;
  std::size_t hits = 0;
  // One buffer for every file's path: "{folder}/{name}".
  std::string path_text = folder;
  if (!path_text.empty() && path_text.back() != '/') path_text += '/';
  const std::size_t folder_length = path_text.size();
  for (const std::string& name : names) {
    if (!is_package_name(name)) continue;
    path_text.resize(folder_length);
    path_text += name;
    struct stat before {};
    if (::stat(path_text.c_str(), &before) != 0) {
      // Gone or unreachable: the fallback record without a size, and nothing to remember.
      records.push_back(read_installed_package(path_text, std::nullopt));
      ++read_count;
      continue;
    }
    const FileKey key = key_of(before);
    if (known) {
      if (auto it = known->find(name); it != known->end() && it->second->key == key) {
        records.push_back(it->second->record);
        seen->emplace(name, it->second);
        ++hits;
        continue;
      }
    }
    records.push_back(read_installed_package(path_text, static_cast<std::int64_t>(before.st_size)));
    ++read_count;
    // A file that changed while it was read, or changed so recently that another change could
    // leave the same times, is read again next time.
    struct stat after {};
    if (key.ctime_ns < settled_before && ::stat(path_text.c_str(), &after) == 0 && key_of(after) == key) {
      seen->emplace(name, std::make_shared<const Cached>(Cached{key, records.back()}));
    }
  }

  std::lock_guard lock(mutex_);
  packages_read_ += read_count;
  // Every remembered file found unchanged and nothing new: the stored snapshot stays.
  if (known && hits == known->size() && seen->size() == hits) return records;
  if (folders_.size() >= kMaxCachedFolders && !folders_.contains(folder)) folders_.clear();
  folders_[folder] = std::move(seen);
  return records;
}

std::uint64_t InstalledPackagesCache::packages_read() const {
  std::lock_guard lock(mutex_);
  return packages_read_;
}

std::vector<PluginManifest> list_installed_packages(const std::filesystem::path& plugins_dir) {
  static InstalledPackagesCache cache;
  return cache.list(plugins_dir);
}

}  // namespace rh::extensions
