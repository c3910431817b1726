#pragma once
// Matching providers and plugin packages by name. The engine's provider name, a package's
// display and internal names, repository listings and the front-end's requests share no
// identifier, so they are matched by two normal forms of a name and rules that grow looser
// step by step. Pure functions: no state, no failures. Texts are UTF-8; case mapping and the
// alphanumeric class follow Unicode (ICU).
//
// The matchers read a candidate's `id`, `name`, `internal_name` and `icon_url`; any record
// with those members (the plugin manifest) can be passed, with the optional ones held in
// std::optional.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh::names {

// The fields of a candidate that the matchers read.
struct NameCandidate {
  std::string_view id;
  std::string_view name;
  std::optional<std::string_view> internal_name;
  std::optional<std::string_view> icon_url;
};

// Lower-cases, drops bracketed groups ("(" and "[" open, ")" and "]" close, one depth for
// both), removes the words "provider", "plugin" and "bdix", and keeps the alphanumeric
// characters: "My Provider (Multi) [BDIX]" gives "my".
std::string normalize_provider_name(std::string_view name);

// Keeps the alphanumeric characters, then lower-cases: "Foo-Bar! 9" gives "foobar9".
std::string keep_alphanumeric(std::string_view name);

// Same length and equal bytes once ASCII A-Z are folded to a-z; no other byte is folded.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether the name denotes the candidate (exact name, normal forms, or one normal form
// beginning with the other).
bool name_matches_candidate(const NameCandidate& candidate, std::string_view name);

// The icon of the first candidate that matches the name or the second name, trying every
// candidate with an icon in four passes (exact, rules, normal forms, containment).
std::optional<std::string> names_match_candidates(std::string_view name,
                                                  std::optional<std::string_view> second_name,
                                                  const std::vector<NameCandidate>& candidates);

template <class Manifest>
NameCandidate name_candidate_of(const Manifest& m) {
  NameCandidate c{m.id, m.name, std::nullopt, std::nullopt};
  if (m.internal_name) c.internal_name = std::string_view(*m.internal_name);
  if (m.icon_url) c.icon_url = std::string_view(*m.icon_url);
  return c;
}

template <class Manifest>
bool name_matches_plugin(const Manifest& candidate, std::string_view name) {
  return name_matches_candidate(name_candidate_of(candidate), name);
}

template <class Manifests>
std::optional<std::string> names_match(std::string_view name,
                                       std::optional<std::string_view> second_name,
                                       const Manifests& candidates) {
  std::vector<NameCandidate> views;
  for (const auto& m : candidates) views.push_back(name_candidate_of(m));
  return names_match_candidates(name, second_name, views);
}

}  // namespace rh::names
