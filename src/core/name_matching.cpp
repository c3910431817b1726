#include "core/name_matching.hpp"

#include "core/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <functional>

namespace rh::names {
namespace {

// Words that name the kind of thing rather than the provider, removed in this order.
constexpr std::array<std::string_view, 3> kNoiseWords = {"provider", "plugin", "bdix"};


// ASCII letters and digits, and every character that is Alphabetic or of category Nd, Nl
// or No.
bool is_alphanumeric(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string alphanumeric_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  while (i < length) {
    int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && is_alphanumeric(c)) out.append(text.substr(start, i - start));
  }
  return out;
}

// Drops bracketed groups: "(" and "[" raise one shared depth, ")" and "]" lower it (never
// below 0), and other characters are kept only at depth 0. Brackets are ASCII, so walking
// UTF-8 bytes keeps every other character whole.
std::string drop_bracketed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  unsigned depth = 0;
  for (char c : text) {
    if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// Removes every occurrence of the word, scanning left to right without overlaps.
std::string remove_all(std::string_view text, std::string_view word) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t found = text.find(word, pos);
    out.append(text.substr(pos, found - pos));
    if (found == std::string_view::npos) break;
    pos = found + word.size();
  }
  return out;
}

bool begins_with_either(std::string_view a, std::string_view b) {
  return a.starts_with(b) || b.starts_with(a);
}

bool contains_either(std::string_view a, std::string_view b) {
  return a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos;
}

bool equals_either(std::string_view text, std::string_view name,
                   std::optional<std::string_view> second) {
  return equals_ignoring_ascii_case(text, name) ||
         (second && equals_ignoring_ascii_case(text, *second));
}

// One pass of names_match: the first candidate with an icon that the test accepts.
std::optional<std::string> first_with_icon(const std::vector<NameCandidate>& candidates,
                                           const std::function<bool(const NameCandidate&)>& test) {
  for (const auto& c : candidates) {
    if (c.icon_url && test(c)) return std::string(*c.icon_url);
  }
  return std::nullopt;
}

}  // namespace

std::string normalize_provider_name(std::string_view name) {
  std::string text = drop_bracketed(unicode::to_lower(name));
  for (std::string_view word : kNoiseWords) text = remove_all(text, word);
  return alphanumeric_only(text);
}

std::string keep_alphanumeric(std::string_view name) {
  return unicode::to_lower(alphanumeric_only(name));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool name_matches_candidate(const NameCandidate& candidate, std::string_view name) {
  const std::string wanted = normalize_provider_name(name);
  if (wanted.empty()) return false;
  if (equals_ignoring_ascii_case(candidate.name, name)) return true;
  const std::string candidate_name = normalize_provider_name(candidate.name);
  if (candidate_name == wanted) return true;
  if (candidate.internal_name && normalize_provider_name(*candidate.internal_name) == wanted) {
    return true;
  }
  const std::string id = normalize_provider_name(candidate.id);
  if (!id.empty() && begins_with_either(id, wanted)) return true;
  return !candidate_name.empty() && begins_with_either(candidate_name, wanted);
}

std::optional<std::string> names_match_candidates(std::string_view name,
                                                  std::optional<std::string_view> second_name,
                                                  const std::vector<NameCandidate>& candidates) {
  // Exact names first.
  if (auto icon = first_with_icon(candidates, [&](const NameCandidate& c) {
        return equals_either(c.name, name, second_name) ||
               (c.internal_name && equals_either(*c.internal_name, name, second_name));
      })) {
    return icon;
  }
  // Then the matching rules for either name.
  if (auto icon = first_with_icon(candidates, [&](const NameCandidate& c) {
        return name_matches_candidate(c, name) ||
               (second_name && name_matches_candidate(c, *second_name));
      })) {
    return icon;
  }
  // Then the normal form of the candidate's display name against both normal forms.
  const std::string n1 = normalize_provider_name(name);
  const std::string n2 = second_name ? normalize_provider_name(*second_name) : std::string();
  if (auto icon = first_with_icon(candidates, [&](const NameCandidate& c) {
        const std::string form = normalize_provider_name(c.name);
        if (form.empty()) return false;
        return (!n1.empty() && begins_with_either(form, n1)) ||
               (!n2.empty() && begins_with_either(form, n2));
      })) {
    return icon;
  }
  // Last, one alphanumeric form containing the other.
  const std::string a1 = keep_alphanumeric(name);
  const std::string a2 = second_name ? keep_alphanumeric(*second_name) : std::string();
  return first_with_icon(candidates, [&](const NameCandidate& c) {
    const std::string form = keep_alphanumeric(c.name);
    if (form.empty()) return false;
    return (!a1.empty() && contains_either(form, a1)) ||
           (!a2.empty() && contains_either(form, a2));
  });
}

}  // namespace rh::names
