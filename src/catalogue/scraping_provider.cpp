#include "catalogue/scraping_provider.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/unicode_text.hpp"
#include "core/name_matching.hpp"
#include "catalogue/category_page.hpp"
#include "catalogue/html_document.hpp"
#include "catalogue/html_parse_budget.hpp"
#include "catalogue/page_body.hpp"
#include "catalogue/parse_grant_wait.hpp"
#include "core/http_client.hpp"
#include "core/url.hpp"

namespace rh::catalogue {

namespace {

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

// Bytes the transfer holds for the scrape before it waits for the scrape to take them: kept
// small, as they are the transfer thread's heap memory (the body itself is in mapped pages).
constexpr std::size_t kScrapeStreamBuffer = std::size_t{64} << 10;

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
                                                       std::string shelf_name, std::int32_t page,
                                                       std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string address = category_page_url(site_url, category_slug(shelf_name), page);
  const url::Url parsed = url::parse(address);  // throws for an unusable site address
  http::ClientOptions options;
  options.user_agent = std::string(kScrapeUserAgent);
  options.request_timeout = limit;
  auto client = http::Client::create(runtime, options);
  http::Request request(parsed.str());
  request.max_body = kCategoryPageCap;
  request.stream_buffer = kScrapeStreamBuffer;
  auto opening = client->stream(std::move(request));  // named: see the g++ 12 co_await pitfall
  std::unique_ptr<http::BodyStream> stream = co_await std::move(opening);
  const int status = stream->head().status;
  if (status < 200 || status > 299) co_return std::vector<SearchResponse>{};
  // The body goes into pages of its own (page_body.hpp), read a piece at a time.
  PageBody body(kCategoryPageCap);
  if (auto length = http::content_length(stream->head())) body.reserve(static_cast<std::size_t>(*length));
  {
    std::string piece;
    for (;;) {
      auto reading = stream->read_into(piece);  // named: see the g++ 12 co_await pitfall
      if (!co_await std::move(reading)) break;
      body.append(piece);
    }
  }
  stream.reset();
  // Parsing a large page takes a while: keep it off the runtime's workers, once its share of
  // the parse memory is free. The wait for it, in this task (a page whose turn has not come
  // holds no thread), ends at the scrape's deadline.
  const std::size_t bytes = HtmlDocument::limits_for(body.size()).max_bytes;
  auto granting = take_grant_by(HtmlParseBudget::shared(), bytes, deadline);  // named: see the g++ 12 co_await pitfall
  HtmlParseBudget::Grant grant = co_await std::move(granting);
  auto parse = [body = std::move(body), grant = std::move(grant)]() mutable {
    return read_category_page(body.text(), std::move(grant));
  };
  auto parsing = run_blocking(runtime, std::move(parse));  // named: see the g++ 12 co_await pitfall
  co_return co_await std::move(parsing);
}

}  // namespace rh::catalogue
