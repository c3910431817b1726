/*
 * Fetches title suggestions from the movie-metadata search service and reduces the reply to a
 * short list of names. fetch_suggestions trims the query, sends one GET with its own client and
 * body cap, and hands the decoded reply to suggestions_of. Every failure after the client is built
 * ends in an empty list.
 */
#include "catalogue/title_suggestions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/unicode_text.hpp"
#include "core/http_client.hpp"
#include "core/url.hpp"

namespace rh::catalogue {

std::string suggestions_url(std::string_view service_url, std::string_view key, std::string_view query) {
  return fmt::format("{}/3/search/multi?api_key={}&query={}&language=en-US", service_url, key,
                     url::encode_query_value(query));
}

std::vector<std::string> suggestions_of(const json::Value& reply) {
  std::vector<std::string> out;
  if (!reply.is_object()) return out;
  const auto results = reply.find("results");
  if (results == reply.end() || !results->is_array()) return out;
  for (const auto& element : *results) {
    if (!element.is_object()) continue;
    const auto kind = element.find("media_type");
    if (kind == element.end() || !kind->is_string()) continue;
    const auto& kind_text = kind->get_ref<const std::string&>();
    if (kind_text != "movie" && kind_text != "tv") continue;
    // "title" when the key is there, whatever its value; "name" only without it.
    auto text = element.find("title");
    if (text == element.end()) text = element.find("name");
    // A "title" key that is present but not a string skips the entry, even when "name" holds a
    // string.
    if (text == element.end() || !text->is_string()) continue;
    const std::string title(unicode::trim_white_space(text->get_ref<const std::string&>()));
    // Duplicates are compared after trimming, so " Up" and "Up" count once.
    if (title.empty() || std::find(out.begin(), out.end(), title) != out.end()) continue;
    out.push_back(title);
    // Stops reading results as soon as ten titles are kept.
    if (out.size() == kMaxSuggestions) break;
  }
  return out;
}

Task<std::vector<std::string>> fetch_suggestions(Runtime& runtime, std::string service_url, std::string key,
                                                 std::string query, std::chrono::milliseconds timeout) {
  const std::string trimmed(unicode::trim_white_space(query));
  // The length is checked in bytes, before any client is created; for example, "a" gives nothing.
  if (trimmed.size() < 2) co_return std::vector<std::string>{};
  http::ClientOptions options;
  options.request_timeout = timeout;
  auto client = http::Client::create(runtime, options);  // a failure here rejects the command
  // The trimmed query is what goes into the address.
  http::Request request(suggestions_url(service_url, key, trimmed));
  request.max_body = kSuggestionsBodyCap;
  std::optional<http::Response> response;
  try {
    response = co_await client->send(std::move(request));
  } catch (const std::exception&) {
    co_return std::vector<std::string>{};  // unreachable, too slow, or over the cap
  }
  // Any status outside 200 to 299 gives no suggestions, whatever the body holds.
  if (response->status < 200 || response->status > 299) co_return std::vector<std::string>{};
  json::Value reply;
  try {
    reply = json::parse_loose(response->body);
  } catch (const std::exception&) {
    co_return std::vector<std::string>{};
  }
  co_return suggestions_of(reply);
}

}  // namespace rh::catalogue
