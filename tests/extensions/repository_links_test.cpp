// Repository links turned into the URL that is requested, the hosts they are rewritten to, and
// the candidate URLs derived from a link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/repository_fetch.hpp"
#include "extensions/repository_links.hpp"

namespace rh::extensions {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A link as typed and the URL it should normalise to.
struct LinkCase {
  std::string link;
  std::string expected;
};

TEST(RepositoryLinks, EveryFormIsNormalised) {
  RepositoryHosts hosts;  // the defaults: cutt.ly, github.com -> raw.githubusercontent.com
  const std::vector<LinkCase> cases = {
      {"", "https://"},
      {" \t\r\n", "https://"},
      {"\u00A0\u2003https://example.org/repo.json\u3000\n", "https://example.org/repo.json"},
      {"  example.org/repo.json\t", "https://example.org/repo.json"},
      {"!abc123", "https://cutt.ly/abc123"},
      {"!", "https://cutt.ly/"},
      {" !code ", "https://cutt.ly/code"},
      {"reelharbourrepo://example.org/repo.json", "https://example.org/repo.json"},
      {"reelharbourrepo://a.org/x?next=reelharbourrepo://b.org", "https://a.org/x?next=https://b.org"},
      // Only one of the scheme and shortcut rewrites applies.
      {"reelharbourrepo://rh.repo?example.org/r.json", "https://rh.repo?example.org/r.json"},
      {"https://rh.repo/?example.org/r.json", "https://example.org/r.json"},
      {"https://rh.repo?example.org/r.json", "https://example.org/r.json"},
      {"rh.repo/?example.org/r.json", "https://example.org/r.json"},
      {"rh.repo?example.org/r.json", "https://example.org/r.json"},
      {"http://rh.repo?example.org/r.json", "http://rh.repo?example.org/r.json"},
      {"HTTPS://example.org/r.json", "https://HTTPS://example.org/r.json"},
      {"http://example.org/r.json", "http://example.org/r.json"},
      {"https://github.com/u/p/blob/master/repo.json", "https://raw.githubusercontent.com/u/p/master/repo.json"},
      {"github.com/u/p/blob/main/x.json", "https://raw.githubusercontent.com/u/p/main/x.json"},
      {"https://github.com/u/p/tree/master/repo.json", "https://github.com/u/p/tree/master/repo.json"},
      {"https://gitlab.com/u/p/blob/master/repo.json", "https://gitlab.com/u/p/blob/master/repo.json"},
  };
  for (const auto& c : cases) {
    // The link is printed with each failure, as the cases share one loop.
    EXPECT_EQ(normalize_repository_url(c.link, hosts), c.expected) << "link: " << c.link;
  }
}

TEST(RepositoryLinks, HostsComeFromTheEnvironment) {
  // Both hosts are given as URLs with a scheme and port, so they replace the scheme as well as the
  // host.
  const auto hosts = RepositoryHosts::from(platform::Environment::from_map({
      {"REELHARBOUR_SHORTLINK_URL", "http://127.0.0.1:8080/"},
      {"REELHARBOUR_RAW_HOST_URL", "http://127.0.0.1:9090"},
  }));
  // The trailing slash of the short-link URL is not doubled before the code.
  EXPECT_EQ(normalize_repository_url("!code", hosts), "http://127.0.0.1:8080/code");
  EXPECT_EQ(normalize_repository_url("http://github.com/u/p/blob/main/repo.json", hosts),
            "http://127.0.0.1:9090/u/p/main/repo.json");

  // An empty environment gives the default hosts.
  const auto defaults = RepositoryHosts::from(platform::Environment::from_map({}));
  EXPECT_EQ(defaults.short_link_url, "https://cutt.ly");
  EXPECT_EQ(defaults.raw_host, "raw.githubusercontent.com");
}

TEST(RepositoryLinks, TrimRemovesUnicodeWhiteSpaceOnly) {
  // Both U+2028 and U+0085 count as white space and are trimmed.
  EXPECT_EQ(trim_white_space("\u2028 a b \u0085"), "a b");
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero width space is no white space
  // White space alone trims to an empty string.
  EXPECT_EQ(trim_white_space(" \t "), "");
}

TEST(RepositoryCandidates, FileUnderMasterExpandsToTwentyCandidates) {
  const std::string b = "https://h.org/u/p";
  std::vector<std::string> expected;
  const std::vector<std::string> files = {"repo.json", "KVQ.json", "plugins.json", "RH.json", "Netflix.json"};
  // The five fallback names on master come first.
  for (const auto& f : files) expected.push_back(b + "/master/" + f);
  // Then each name gets three branch variants, so 5 + 5 × 3 = 20 candidates.
  for (const auto& f : files) {
    expected.push_back(b + "/builds/" + f);
    expected.push_back(b + "/refs/heads/builds/" + f);
    expected.push_back(b + "/main/" + f);
  }
  EXPECT_THAT(repository_candidates(b + "/master/repo.json"), ElementsAreArray(expected));
}

TEST(RepositoryCandidates, FoldersGetTheFallbackFilesOnce) {
  EXPECT_THAT(repository_candidates("https://h.org/project"),
              ElementsAre("https://h.org/project", "https://h.org/project/repo.json", "https://h.org/project/KVQ.json",
                          "https://h.org/project/plugins.json", "https://h.org/project/RH.json",
                          "https://h.org/project/Netflix.json"));
  // Trailing slashes are collapsed when fallback names are appended, while the first candidate
  // stays the link as given.
  EXPECT_THAT(repository_candidates("https://h.org/project//"),
              ElementsAre("https://h.org/project//", "https://h.org/project/repo.json", "https://h.org/project/KVQ.json",
                          "https://h.org/project/plugins.json", "https://h.org/project/RH.json",
                          "https://h.org/project/Netflix.json"));
  // A file whose name is not a fallback name and which is under no branch yields only itself.
  EXPECT_THAT(repository_candidates("https://h.org/index.json"), ElementsAre("https://h.org/index.json"));
  // A link ending in /repo is taken as a file, so it gets no fallback names.
  EXPECT_THAT(repository_candidates("https://h.org/u/repo"), ElementsAre("https://h.org/u/repo"));
}

TEST(RepositoryCandidates, BranchRowsAreTestedIndependently) {
  // A candidate with /refs/heads/builds/ also holds /builds/ and gets both rows' variants.
  EXPECT_THAT(repository_candidates("https://h.org/refs/heads/builds/index.json"),
              ElementsAre("https://h.org/refs/heads/builds/index.json", "https://h.org/builds/index.json",
                          "https://h.org/master/index.json", "https://h.org/refs/heads/refs/heads/builds/index.json",
                          "https://h.org/refs/heads/master/index.json"));
  // A folder under /main/: its branch variants, then the fallback files (without variants).
  EXPECT_THAT(repository_candidates("https://h.org/main/"),
              ElementsAre("https://h.org/main/", "https://h.org/builds/", "https://h.org/master/",
                          "https://h.org/main/repo.json", "https://h.org/main/KVQ.json", "https://h.org/main/plugins.json",
                          "https://h.org/main/RH.json", "https://h.org/main/Netflix.json"));
}

TEST(RepositoryCandidates, StatusReasons) {
  // Known codes map to their standard reason phrase.
  EXPECT_EQ(status_reason(404), "Not Found");
  EXPECT_EQ(status_reason(418), "I'm a teapot");
  // A code without a known phrase gives nullopt, so the caller can leave the reason out.
  EXPECT_EQ(status_reason(599), std::nullopt);
}

}  // namespace
}  // namespace rh::extensions
