#include "catalogue/scraping_provider.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/unicode_text.hpp"
#include "core/name_matching.hpp"
#include "catalogue/category_page.hpp"
#include "catalogue/html_document.hpp"
#include "catalogue/html_parse_budget.hpp"
#include "core/http_client.hpp"
#include "core/url.hpp"

namespace rh::catalogue {

namespace {

constexpr auto kScrapeTimeout = std::chrono::seconds(10);

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSlugs{{
    {"anime", "anime"},
    {"hindi", "hindi-dub"},
    {"hindi dub", "hindi-dub"},
    {"tamil", "tamil"},
    {"telugu", "telugu"},
    {"action", "action"},
    {"cartoon", "cartoon"},
    {"fantasy", "fantasy"},
    {"shounen", "shounen"},
    {"crunchyroll", "crunchyroll"},
}};

// The grant of the program's parse budget that a page of `size` bytes is parsed in, waited for
// here rather than on the blocking pool: a page whose turn has not come holds no thread.
Task<HtmlParseBudget::Grant> take_parse_grant(std::size_t size) {
  using Grant = HtmlParseBudget::Grant;
  const std::size_t bytes = HtmlDocument::limits_for(size).max_bytes;
  return asio::async_initiate<decltype(asio::use_awaitable), void(Grant)>(
      [bytes](auto handler) {
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        HtmlParseBudget::shared().take_then(bytes, [waiting](Grant grant) {
          auto ex = asio::get_associated_executor(*waiting);
          asio::post(ex, [waiting, grant = std::move(grant)]() mutable { std::move(*waiting)(std::move(grant)); });
        });
      },
      asio::use_awaitable);
}

}  // namespace

bool is_builtin_provider(std::string_view name) {
  return names::equals_ignoring_ascii_case(name, kBuiltinProviderName) ||
         names::equals_ignoring_ascii_case(name, kBuiltinProviderDisplayName);
}

std::string category_slug(std::string_view shelf_name) {
  const std::string lowered = unicode::to_lower(shelf_name);
  const std::string_view key = unicode::trim_white_space(lowered);
  for (const auto& [name, slug] : kSlugs)
    if (key == name) return std::string(slug);
  return std::string(key);
}

std::string category_page_url(std::string_view site_url, std::string_view slug, std::int32_t page) {
  return fmt::format("{}/category/{}/page/{}/", site_url, url::encode_path_segment(slug), page);
}

Task<std::vector<SearchResponse>> scrape_category_page(Runtime& runtime, std::string site_url,
                                                       std::string shelf_name, std::int32_t page) {
  const std::string address = category_page_url(site_url, category_slug(shelf_name), page);
  const url::Url parsed = url::parse(address);  // throws for an unusable site address
  http::ClientOptions options;
  options.user_agent = std::string(kScrapeUserAgent);
  options.request_timeout = kScrapeTimeout;
  auto client = http::Client::create(runtime, options);
  http::Request request(parsed.str());
  request.max_body = kCategoryPageCap;
  http::Response response = co_await client->send(std::move(request));
  if (response.status < 200 || response.status > 299) co_return std::vector<SearchResponse>{};
  // Parsing a large page takes a while: keep it off the runtime's workers, once its share of
  // the parse memory is free.
  std::string body = std::move(response.body);
  auto granting = take_parse_grant(body.size());  // named: see the g++ 12 co_await pitfall
  HtmlParseBudget::Grant grant = co_await std::move(granting);
  auto parse = [body = std::move(body), grant = std::move(grant)]() mutable {
    return read_category_page(body, std::move(grant));
  };
  auto parsing = run_blocking(runtime, std::move(parse));  // named: see the g++ 12 co_await pitfall
  co_return co_await std::move(parsing);
}

}  // namespace rh::catalogue
