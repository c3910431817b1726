// Which installed packages the storage settings clear as orphaned, case by case.

#include "extensions/package_removal.hpp"

#include <gtest/gtest.h>

namespace rh::storage::test {
namespace {

using extensions::orphaned_package_names;
using extensions::PluginManifest;

// Builds a manifest with only a name and an optional internal name.
PluginManifest plugin(std::string name, std::optional<std::string> internal_name = std::nullopt) {
  PluginManifest p;
  p.name = std::move(name);
  p.internal_name = std::move(internal_name);
  return p;
}

TEST(OrphanedPackages, MatchNamesAndInternalNamesIgnoringAsciiCaseOnly) {
  struct Case {
    const char* what;
    PluginManifest installed;
    PluginManifest listed;
    bool orphan;
  };
  // Each case pairs one installed package with one listed plugin, and the package is an orphan
  // when nothing matches. Names match names and internal names, with only ASCII case folded. Two
  // internal names are never compared with each other. An absent internal name matches an empty
  // package name.
  const Case cases[] = {
      {"same name", plugin("Anime World"), plugin("Anime World"), false},
      {"name differs in ASCII case", plugin("anime WORLD"), plugin("Anime World"), false},
      {"non-ASCII case is not folded", plugin("\xC3\x89t\xC3\xA9"), plugin("\xC3\xA9t\xC3\xA9"), true},
      {"package name is the plugin's internal name", plugin("AnimeWorld"), plugin("Anime World", "animeworld"), false},
      {"package internal name is the plugin's name", plugin("Anime World", "ANIMEWORLD"), plugin("AnimeWorld"), false},
      {"internal names are never compared", plugin("Gamma X", "Gamma_X"), plugin("Other", "Gamma_X"), true},
      {"absent internal names are not equal to each other", plugin("A"), plugin("B"), true},
      {"an empty package name matches an absent internal name", plugin(""), plugin("B"), false},
      {"prefix is not equal", plugin("Anime"), plugin("Anime World"), true},
  };
  for (const auto& c : cases) {
    // A non-empty result means the single installed package found no match.
    const auto orphans = orphaned_package_names({c.installed}, {c.listed});
    EXPECT_EQ(!orphans.empty(), c.orphan) << c.what;
  }
}

TEST(OrphanedPackages, KeepsListingOrderAndAnyRepositoryKeepsAPackage) {
  const std::vector<PluginManifest> installed = {plugin("Zeta"), plugin("Alpha"), plugin("Mid"), plugin("Beta")};
  // ALPHA keeps Alpha by case and internal name "mid" keeps Mid. This leaves Zeta and Beta, which
  // come back in installed order, not sorted.
  const std::vector<PluginManifest> listed = {plugin("ALPHA"), plugin("Other"), plugin("x", "mid")};
  EXPECT_EQ(orphaned_package_names(installed, listed), (std::vector<std::string>{"Zeta", "Beta"}));
  // No installed packages means no orphans, whatever is listed.
  EXPECT_TRUE(orphaned_package_names({}, listed).empty());
}

}  // namespace
}  // namespace rh::storage::test
