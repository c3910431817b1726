#include "catalogue/category_page.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "catalogue/css_selector.hpp"
#include "catalogue/html_document.hpp"
#include "core/json/value.hpp"
#include "core/unicode_text.hpp"
#include "core/name_matching.hpp"

namespace rh::catalogue {

namespace {

constexpr std::string_view kApiName = "Anime Dekho";

// The selector lists of one page, compiled for each call.
struct PageSelectors {
  SelectorList items = SelectorList::parse("ul[data-results] li article, article.post");
  SelectorList title = SelectorList::parse("h2.entry-title, h3.entry-title, .entry-title");
  SelectorList link = SelectorList::parse(
      "a.lnk-blk, header a, a[href*='/series-hindi/'], a[href*='/movie-hindi/'], a[href]");
  SelectorList poster = SelectorList::parse("figure img, img[src]");
  SelectorList year = SelectorList::parse("span.year");
  SelectorList rating = SelectorList::parse("span.rating span");
  SelectorList quality = SelectorList::parse("span.quality");
};

// The matches of each list in one page, found once so each item's searches cost a lookup
// (items may nest in one another, and a search inside each would walk the rest of the page).
struct PageMatches {
  PageMatches(const DocumentOrder& order, const PageSelectors& s)
      : title(order, s.title),
        link(order, s.link),
        poster(order, s.poster),
        year(order, s.year),
        rating(order, s.rating),
        quality(order, s.quality) {}
  SelectorMatches title, link, poster, year, rating, quality;
};

// What the items of one page may still take from it: their texts, and each item's record.
class TextBudget {
 public:
  explicit TextBudget(std::size_t page_size) : left_(page_size * kItemTextPerPageByte + kItemTextSlack) {}

  std::string text_of(const GumboNode* element) {
    auto text = text_content(element, left_);
    if (!text) refuse();
    return std::move(*text);
  }

  std::string_view copy_of(std::string_view attribute_value) {
    spend(attribute_value.size());
    return attribute_value;
  }

  // The record itself, and the texts made for it rather than taken from the page.
  void record(const SearchResponse& item) { spend(sizeof item + item.url.size() + item.api_name.size()); }

  void spend(std::size_t bytes) {
    if (bytes > left_) refuse();
    left_ -= bytes;
  }

 private:
  [[noreturn]] static void refuse() {
    throw HtmlError("page not read: its items would hold more than the page allows");
  }
  std::size_t left_;
};

std::optional<std::string> trimmed_text_of(const GumboNode* item, const SelectorMatches& matches, TextBudget& budget) {
  const GumboNode* e = matches.first_below(item);
  if (!e) return std::nullopt;
  return std::string(unicode::trim_white_space(budget.text_of(e)));
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A signed 32-bit decimal integer: an optional sign and digits, nothing else.
std::optional<std::int32_t> read_int32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    value = value * 10 + (c - '0');
    if (value > std::int64_t{1} << 32) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A decimal floating-point number: optional sign, digits with an optional fraction (at least
// one digit in all) and an optional exponent; or inf, infinity, nan in any letter case.
std::optional<double> read_float(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (names::equals_ignoring_ascii_case(s, "inf") || names::equals_ignoring_ascii_case(s, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  if (names::equals_ignoring_ascii_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::size_t i = 0;
  std::size_t digits = 0;
  // The decimal magnitude of the mantissa, to tell overflow from underflow below.
  std::int64_t magnitude = 0;
  bool seen_nonzero = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
    ++i, ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (!seen_nonzero && s[i] == '0') --magnitude;
      if (s[i] != '0') seen_nonzero = true;
      ++i, ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    if (!all_digits(s.substr(i))) return std::nullopt;
    for (; i < s.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double's range: infinity for a huge value, zero for a tiny one.
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return sign * value;
}

// The item's url: the compact JSON of {"mediaType":null,"poster":…,"url":…}.
std::string item_url(const std::string& link, const std::optional<std::string>& poster) {
  json::Value v = json::Value::object();
  v["mediaType"] = nullptr;
  v["poster"] = poster.value_or("");
  v["url"] = link;
  return json::dump(v);
}

std::optional<SearchResponse> read_item(const GumboNode* item, const PageMatches& s, TextBudget& budget) {
  const auto title = trimmed_text_of(item, s.title, budget);
  if (!title || title->empty()) return std::nullopt;

  std::string link;
  if (const GumboNode* a = s.link.first_below(item))
    if (auto href = attribute(a, "href")) link = std::string(unicode::trim_white_space(budget.copy_of(*href)));
  if (link.empty()) return std::nullopt;

  std::optional<std::string> poster;
  if (const GumboNode* img = s.poster.first_below(item)) {
    for (std::string_view name : {"src", "data-src", "data-lazy-src"}) {
      if (auto value = attribute(img, name)) {
        poster = std::string(unicode::trim_white_space(budget.copy_of(*value)));
        break;
      }
    }
  }

  SearchResponse r;
  r.name = *title;
  r.url = item_url(link, poster);
  r.api_name = std::string(kApiName);
  r.tv_type = link.find("/movie-hindi/") != std::string::npos ? TvType::Movie : TvType::Anime;
  r.poster_url = poster;
  if (auto year = trimmed_text_of(item, s.year, budget)) r.year = read_int32(*year);
  if (auto rating = trimmed_text_of(item, s.rating, budget)) r.score = read_float(*rating);
  r.quality = trimmed_text_of(item, s.quality, budget);
  if (r.quality) {
    const std::string lower = unicode::to_lower(*r.quality);
    if (lower.find("dub") != std::string::npos)
      r.dub_status = DubStatus::Dubbed;
    else if (lower.find("sub") != std::string::npos)
      r.dub_status = DubStatus::Subbed;
  }
  return r;
}

}  // namespace

std::vector<SearchResponse> read_category_page(HtmlText html) {
  return read_category_page(html, HtmlParseBudget::shared().take(HtmlDocument::limits_for(html.size()).max_bytes));
}

std::vector<SearchResponse> read_category_page(HtmlText html, HtmlParseBudget::Grant grant) {
  const PageSelectors selectors;
  const HtmlDocument doc(html, std::move(grant));
  const DocumentOrder order(doc.root());
  const PageMatches matches(order, selectors);
  TextBudget budget(html.size());
  std::vector<SearchResponse> items;
  for (const GumboNode* item : select_all(doc.root(), selectors.items))
    if (auto r = read_item(item, matches, budget)) {
      budget.record(*r);
      items.push_back(std::move(*r));
    }
  return items;
}

}  // namespace rh::catalogue
