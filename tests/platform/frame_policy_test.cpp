// The web view's rules for its frames: what each navigation may do, which responses reach
// their frame, and the name a saved file is proposed under.

#include <gtest/gtest.h>

#include <string>

#include "platform/frame_policy.hpp"
#include "platform/page_download.hpp"

namespace rh::platform {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

TEST(FramePolicy, DecidesEachNavigation) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window;
    bool link;
    V expected;
  };
  const Case cases[] = {
      // The application's own pages.
      {"app://localhost/index.html", false, false, V::Use},
      {"app://localhost", false, false, V::Use},
      {"about:blank", false, false, V::Use},
      // Another origin that only begins like ours.
      {"app://localhost.evil/index.html", false, false, V::Refuse},
      {"app://localhostx", false, false, V::Refuse},
      // A page in a frame (a trailer); in the top frame it is stopped at its response.
      {"https://www.youtube-nocookie.com/embed/abc?autoplay=1", false, false, V::Use},
      {"http://127.0.0.1:8080/trailer.html", false, false, V::Use},
      {"HTTPS://example.com/", false, false, V::Use},
      // Links the user follows to outside pages open outside; other schemes go nowhere.
      {"https://example.com/page", false, true, V::OpenOutside},
      {"mailto:someone@example.com", false, true, V::OpenOutside},
      {"file:///etc/passwd", false, true, V::Refuse},
      {"file:///etc/passwd", false, false, V::Refuse},
      {"ftp://example.com/", false, false, V::Refuse},
      {"javascript:alert(1)", false, false, V::Refuse},
      // New windows never open in the program.
      {"https://example.com/", true, false, V::OpenOutside},
      {"tel:+15551234", true, true, V::OpenOutside},
      {"app://localhost/index.html", true, false, V::Refuse},
      {"data:text/html,hi", true, false, V::Refuse},
      // Files the page built are saved, never shown, however they are reached.
      {"blob:app://localhost/5d1c-42", false, true, V::Download},
      {"blob:app://localhost/5d1c-42", false, false, V::Download},
      {"data:application/json,%7B%7D", false, true, V::Download},
      {"DATA:text/plain,x", false, false, V::Download},
      // A blob of another origin (a framed page's) is neither saved nor shown.
      {"blob:https://www.youtube.com/5d1c-42", false, true, V::Refuse},
      {"blob:app://localhost.evil/5d1c", false, false, V::Refuse},
      {"blob:app://localhost", false, false, V::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decide_navigation(kOrigin, {c.uri, c.new_window, c.link}), c.expected);
  }
}

TEST(FramePolicy, HoldsTheTopFrameOnTheOriginAtItsResponse) {
  // Top-frame documents: only the application's own.
  EXPECT_TRUE(response_allowed(kOrigin, "app://localhost/index.html", true, true));
  EXPECT_FALSE(response_allowed(kOrigin, "http://127.0.0.1:9/elsewhere", true, true));
  EXPECT_FALSE(response_allowed(kOrigin, "https://example.com/file.zip", true, false));
  // A frame's page shows when WebKit can show it; a frame never turns into a download.
  EXPECT_TRUE(response_allowed(kOrigin, "https://www.youtube-nocookie.com/embed/abc", false, true));
  EXPECT_FALSE(response_allowed(kOrigin, "https://example.com/file.zip", false, false));
  // A frame never shows the application's own page, however the address is spelt.
  for (const char* own : {"app://localhost/index.html", "app://localhost", "APP://LOCALHOST/index.html",
                          "app://localhost.evil/index.html", "app:index.html"}) {
    SCOPED_TRACE(own);
    EXPECT_FALSE(response_allowed(kOrigin, own, false, true));
  }
}

TEST(PageDownload, ProposesOnePathComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"reelharbour_backup_2026-05-04.json", "reelharbour_backup_2026-05-04.json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"folder/", "folder"},
      {"", "download"},
      {"..", "download"},
      {"/", "download"},
  };
  for (const auto& [suggested, proposed] : cases) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(proposed_file_name(suggested), proposed);
  }
}

}  // namespace
}  // namespace rh::platform
