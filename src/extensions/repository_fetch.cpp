/*
 * Fetches a plugin repository document and turns it into a RepositoryManifest.
 * fetch_repository_manifest normalises the link and asks repository_candidates for an ordered,
 * duplicate-free list of URLs. It GETs each one through get_text until one answers with text that
 * is not HTML and that parses as JSON. Plugin entries then come from the document's "pluginLists"
 * (each listed URL is fetched through fetch_plugin_list), from its "plugins" array, or from the
 * document itself when it is an array. plugin_from_entry turns each entry into a record and marks
 * it installed when its name matches a package in the plugins folder.
 */
#include "extensions/repository_fetch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/http_client.hpp"
#include "core/log.hpp"
#include "extensions/installed_packages.hpp"
#include "extensions/package_names.hpp"
#include "playback/proxy_text.hpp"
#include "core/name_matching.hpp"

namespace rh::extensions {
namespace {

// When the base ends with one of these names, each of the other names is tried in the same folder.
// When the base names a folder, all of them are appended to it.
constexpr std::array<std::string_view, 5> kFallbackFiles = {"repo.json", "KVQ.json", "plugins.json", "RH.json",
                                                            "Netflix.json"};

// Branch pieces of a path and what each is replaced by, one variant per substitute.
struct BranchRow {
  std::string_view piece;
  std::array<std::string_view, 3> substitutes;  // "" ends the list
};
// A candidate that contains several pieces gets variants from every matching row, and each variant
// replaces all occurrences of that row's piece. Variants come only from the first list, never from
// other variants. "/refs/heads/builds/" contains "/builds/", so such a candidate also matches the
// third row.
constexpr std::array<BranchRow, 4> kBranchRows = {{
    {"/master/", {"/builds/", "/refs/heads/builds/", "/main/"}},
    {"/refs/heads/builds/", {"/builds/", "/master/", ""}},
    {"/builds/", {"/refs/heads/builds/", "/master/", ""}},
    {"/main/", {"/builds/", "/master/", ""}},
}};

constexpr std::string_view kDefaultRepositoryName = "Reelharbour Repo";
constexpr std::string_view kUnknownPluginName = "Unknown";

struct StatusPhrase {
  int code;
  std::string_view phrase;
};
// The reason phrases registered for HTTP status codes.
constexpr StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Replaces every non-overlapping occurrence, scanning on from the end of each hit. `from` must be
// non-empty; the callers here pass only the non-empty branch pieces.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// A JSON whole number that fits a signed 64-bit integer.
std::optional<std::int64_t> json_integer(const json::Value& v) {
  // Unsigned values above the signed maximum give nullopt rather than wrapping; floats, text and
  // other kinds also give nullopt.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// 4294967298 gives 2, and 2147483648 gives -2147483648.
std::int32_t low_32_bits(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

const json::Value* member(const json::Value& object, std::string_view key) {
  // Expects an object, unlike a lookup that checks the kind first; plugin_from_entry and the root
  // reads check is_object before calling.
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<std::string> text_elements(const json::Value& object, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* v = member(object, key);
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// The first of the keys that is present decides; its value counts when it is text.
const json::Value* first_present(const json::Value& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const json::Value* v = member(object, key)) return v;
  }
  return nullptr;
}

// What one GET brought back.
struct TextReply {
  std::optional<std::string> text;   // the decoded body; absent when the request failed
  std::optional<std::string> error;  // why, when that is to be recorded
};

// GETs the URL and reads its body as text (charset from the Content-Type, UTF-8 otherwise),
// up to the cap. A failure to send, a status other than 2xx and an oversize body give an error
// text; a failure while reading the body gives neither text nor error.
Task<TextReply> get_text(http::Client& client, std::string url) {
  TextReply reply;
  std::unique_ptr<http::BodyStream> body;
  try {
    // An exception from stream, before any head arrives, gives "Network error: " followed by the
    // exception's text.
    body = co_await client.stream(http::Request(std::move(url)));
  } catch (const std::exception& e) {
    reply.error = fmt::format("Network error: {}", e.what());
    co_return reply;
  }
  const http::Response& head = body->head();
  if (head.status < 200 || head.status > 299) {
    // A 404 gives "HTTP 404 (Not Found)", and a code that is not in the table, such as 599, gives
    // "HTTP 599 (Error)". The body is not read.
    reply.error = fmt::format("HTTP {} ({})", head.status, status_reason(head.status).value_or("Error"));
    co_return reply;
  }
  std::string bytes;
  try {
    while (auto piece = co_await body->read()) {
      // The check runs before appending, so a body of exactly kRepositoryBodyCap bytes is accepted
      // and one byte more is refused. The bytes gathered so far are dropped.
      if (bytes.size() + piece->size() > kRepositoryBodyCap) {
        reply.error = fmt::format("Network error: response body exceeds {} bytes", kRepositoryBodyCap);
        co_return reply;
      }
      bytes.append(*piece);
    }
  } catch (const std::exception&) {
    // A read failure leaves both fields empty, so the caller keeps the error text it recorded
    // earlier.
    co_return reply;
  }
  const std::string charset = playback::charset_of_content_type(head.header("Content-Type").value_or(""));
  reply.text = playback::decode_body_text(bytes, charset);
  co_return reply;
}

// The entries a plugin list adds: the elements of its JSON array, or none.
Task<std::vector<json::Value>> fetch_plugin_list(http::Client& client, std::string link, RepositoryHosts hosts) {
  // Each listed URL goes through the same normalisation as the repository link, but no candidate
  // variants are tried for it.
  const std::string url = normalize_repository_url(link, hosts);
  log::out("[PluginManager] Fetching plugin list from: {}", url);
  std::vector<json::Value> entries;
  TextReply reply = co_await get_text(client, url);
  // Failures of a list are dropped: an unreachable list or a list that is not an array adds
  // nothing, and the repository still loads.
  if (!reply.text) co_return entries;
  try {
    json::Value list = json::parse_loose(*reply.text);
    if (list.is_array()) {
      for (auto& e : list) entries.push_back(std::move(e));
    }
  } catch (const std::exception&) {
    // A list that is not JSON contributes nothing.
  }
  co_return entries;
}

std::string name_from_url(std::string_view url) {
  std::string_view last;
  std::size_t pos = 0;
  while (pos <= url.size()) {
    const std::size_t slash = std::min(url.find('/', pos), url.size());
    if (slash > pos) last = url.substr(pos, slash - pos);
    pos = slash + 1;
  }
  return last.empty() ? std::string(kDefaultRepositoryName) : std::string(last);
}

}  // namespace

std::optional<std::string_view> status_reason(int status) {
  for (const auto& s : kStatusPhrases) {
    if (s.code == status) return s.phrase;
  }
  return std::nullopt;
}

std::vector<std::string> repository_candidates(std::string_view base) {
  // The base itself comes first, so it is tried before any guess.
  std::vector<std::string> list{std::string(base)};
  for (std::string_view f : kFallbackFiles) {
    // For a base ending in "repo.json", the four other file names are added in the same folder, in
    // table order.
    if (!base.ends_with(f)) continue;
    const std::string_view stem = base.substr(0, base.size() - f.size());
    for (std::string_view g : kFallbackFiles) {
      if (g != f) list.push_back(std::string(stem) + std::string(g));
    }
  }

  std::vector<std::string> variants;
  for (const std::string& candidate : list) {
    for (const BranchRow& row : kBranchRows) {
      if (candidate.find(row.piece) == std::string::npos) continue;
      for (std::string_view substitute : row.substitutes) {
        if (!substitute.empty()) variants.push_back(replace_all(candidate, row.piece, substitute));
      }
    }
  }
  list.insert(list.end(), variants.begin(), variants.end());

  if (!base.ends_with(".json") && !base.ends_with("/repo")) {
    std::string_view folder = base;
    while (folder.ends_with('/')) folder.remove_suffix(1);
    for (std::string_view f : kFallbackFiles) list.push_back(fmt::format("{}/{}", folder, f));
  }

  // Duplicates are dropped and the first occurrence is kept, so the order of the steps above is
  // the order of the requests. A base ".../master/repo.json" gives itself, four sibling files,
  // then three branch variants of each of those five: 20 URLs.
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (std::string& candidate : list) {
    if (seen.insert(candidate).second) unique.push_back(std::move(candidate));
  }
  return unique;
}

std::optional<PluginManifest> plugin_from_entry(const json::Value& entry, const std::string& repository_url,
                                                const std::vector<std::string>& installed_names) {
  if (!entry.is_object()) return std::nullopt;
  // The first present key among "url", "pluginUrl" and "jarUrl" decides, so an entry whose "url"
  // is null or empty is dropped even when "pluginUrl" holds text.
  const json::Value* url = first_present(entry, {"url", "pluginUrl", "jarUrl"});
  if (!url || !url->is_string() || url->get_ref<const std::string&>().empty()) return std::nullopt;

  PluginManifest plugin;
  const json::Value* name = first_present(entry, {"name", "internalName"});
  // A "name" that is not text gives "Unknown" instead of falling back to "internalName".
  // internal_name still keeps "internalName" when it is text.
  plugin.name = name && name->is_string() ? name->get<std::string>() : std::string(kUnknownPluginName);
  plugin.internal_name = text_member(entry, "internalName");
  plugin.plugin_url = url->get<std::string>();
  plugin.version = 1;
  if (const json::Value* v = member(entry, "version")) {
    // A version that is missing or that is not a 64-bit integer stays 1; a larger value keeps its
    // low 32 bits. The same holds for apiVersion.
    if (auto n = json_integer(*v)) plugin.version = low_32_bits(*n);
  }
  plugin.api_version = 1;
  if (const json::Value* v = member(entry, "apiVersion")) {
    if (auto n = json_integer(*v)) plugin.api_version = low_32_bits(*n);
  }
  plugin.id = plugin_id(plugin.name, plugin.version);
  plugin.tv_types = text_elements(entry, "tvTypes");
  plugin.icon_url = text_member(entry, "iconUrl");
  plugin.authors = text_elements(entry, "authors");
  plugin.description = text_member(entry, "description");
  plugin.repository_url = repository_url;
  plugin.language = text_member(entry, "language");
  // A present fileSize that is not a whole number gives an absent size.
  if (const json::Value* v = member(entry, "fileSize")) plugin.file_size = json_integer(*v);
  plugin.file_hash = text_member(entry, "fileHash");
  // Only the plugin's name is compared with the installed packages' names, ignoring ASCII case;
  // the internal name plays no part.
  const bool installed = std::any_of(installed_names.begin(), installed_names.end(), [&](const std::string& n) {
    return names::equals_ignoring_ascii_case(n, plugin.name);
  });
  plugin.status = installed ? "installed" : "available";
  return plugin;
}

Task<RepositoryManifest> fetch_repository_manifest(std::shared_ptr<const PluginManager> manager, std::string link,
                                                   RepositoryHosts hosts) {
  http::Client& client = *manager->client;
  const std::string base = normalize_repository_url(link, hosts);

  std::string recorded;
  std::optional<json::Value> root;
  std::string answered;
  for (const std::string& candidate : repository_candidates(base)) {
    TextReply reply = co_await get_text(client, candidate);
    // The latest error text is kept across candidates, so the thrown message names the most recent
    // failure; a read failure does not overwrite it.
    if (reply.error) recorded = std::move(*reply.error);
    if (!reply.text) continue;
    const std::string_view body = trim_white_space(*reply.text);
    // Only the first character after white space is checked: a body that starts with '<' is taken
    // as an HTML page, and the next candidate is tried.
    if (!body.empty() && body.front() == '<') {
      recorded = "Server returned an HTML page instead of repository JSON";
      continue;
    }
    try {
      root = json::parse_loose(body);
    } catch (const std::exception& e) {
      recorded = fmt::format("JSON parse error: {}", e.what());
      continue;
    }
    log::out("[PluginManager] Successfully loaded repository from: {}", candidate);
    answered = candidate;
    break;
  }
  // Reached when every candidate failed. The message names the normalised base, not the last URL
  // tried. Its recorded text is empty when every failure was a body-read failure.
  if (!root) throw Error(fmt::format("Could not access repository at {}: {}", base, recorded));

  std::vector<json::Value> entries;
  // "pluginLists" wins over "plugins" when it is an array. Its text elements are fetched one after
  // another, its object elements are taken as they are, and other elements are skipped. An object
  // with neither key, or a root that is neither an object nor an array, gives no entries.
  const json::Value* lists = root->is_object() ? member(*root, "pluginLists") : nullptr;
  if (lists && lists->is_array()) {
    for (const json::Value& element : *lists) {
      if (element.is_string()) {
        std::vector<json::Value> listed = co_await fetch_plugin_list(client, element.get<std::string>(), hosts);
        for (auto& e : listed) entries.push_back(std::move(e));
      } else if (element.is_object()) {
        entries.push_back(element);
      }
    }
  } else if (root->is_object()) {
    const json::Value* plugins = member(*root, "plugins");
    if (plugins && plugins->is_array()) entries.assign(plugins->begin(), plugins->end());
  } else if (root->is_array()) {
    entries.assign(root->begin(), root->end());
  }

  RepositoryManifest manifest;
  // The stored URL is the candidate that answered, so a repository found through a fallback is
  // kept under that fallback's URL.
  manifest.url = answered;
  const std::optional<std::string> own_name = root->is_object() ? text_member(*root, "name") : std::nullopt;
  manifest.name = own_name ? *own_name : name_from_url(answered);
  if (root->is_object()) {
    if (const json::Value* v = member(*root, "manifestVersion")) {
      if (auto n = json_integer(*v)) manifest.manifest_version = low_32_bits(*n);
    }
  }

  // Reading every package is file work: on the blocking pool when there is one.
  auto names_of_installed = [dir = manager->plugins_dir] {
    std::vector<std::string> names;
    try {
      for (auto& package : list_installed_packages(dir)) names.push_back(std::move(package.name));
    } catch (const std::exception&) {
      // A listing failure marks every plugin available instead of failing the fetch.
      names.clear();  // as if nothing were installed
    }
    return names;
  };
  std::vector<std::string> installed_names;
  if (manager->runtime) {
    auto listing = run_blocking(*manager->runtime, std::move(names_of_installed));  // named: g++ 12 pitfall
    installed_names = co_await std::move(listing);
  } else {
    // Without a runtime, the listing runs inline on the calling thread.
    installed_names = names_of_installed();
  }
  for (const json::Value& entry : entries) {
    // Entries that plugin_from_entry rejects are skipped, and the rest keep their order.
    if (auto plugin = plugin_from_entry(entry, answered, installed_names)) manifest.plugins.push_back(std::move(*plugin));
  }
  co_return manifest;
}

}  // namespace rh::extensions
