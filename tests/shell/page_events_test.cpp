#include "shell/page_events.hpp"

#include <gtest/gtest.h>

#include "platform/url_opener.hpp"
#include "shell/app_handle.hpp"

namespace rh::shell {
namespace {

TEST(PageEvents, HeldUntilReadyThenDeliveredInOrder) {
  PageEvents events;
  EXPECT_FALSE(events.push("a", "1"));
  EXPECT_FALSE(events.push("b", "{\"x\":\"\\u2028\"}"));
  EXPECT_EQ(events.take_script(), "");
  EXPECT_TRUE(events.page_ready());
  const std::string script = events.take_script();
  EXPECT_EQ(script,
            "try{window.__reelharbour_emit(\"a\",1);}catch(e){console.error(e);}\n"
            "try{window.__reelharbour_emit(\"b\",{\"x\":\"\\u2028\"});}catch(e){console.error(e);}\n");
  EXPECT_EQ(events.take_script(), "");
  // One delivery is scheduled for a run of events.
  EXPECT_TRUE(events.push("c", "null"));
  EXPECT_FALSE(events.push("d", "null"));
  EXPECT_NE(events.take_script().find("\"d\""), std::string::npos);
}

TEST(PageEvents, NewPageHoldsEventsAgain) {
  PageEvents events;
  events.page_ready();
  events.page_loading();
  EXPECT_FALSE(events.push("a", "1"));
  EXPECT_EQ(events.take_script(), "");
  EXPECT_TRUE(events.page_ready());
  EXPECT_NE(events.take_script().find("\"a\""), std::string::npos);
}

TEST(UrlOpener, AllowsOnlyWebMailAndPhoneLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a", true}, {"HTTP://example.org", true}, {"mailto:a@b.c", true},
      {"tel:+123", true},              {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"app://localhost/x", false},    {"https:example.org", false},  {"", false},
      {"ftp://example.org", false},    {"/relative", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(platform::opener_allows(url), allowed) << url;
}

TEST(EventNames, LettersDigitsAndFewMarksOnly) {
  for (const char* ok : {"download-status", "player://video-ready", "engine_status", "a:b/c-d_e1"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "has space", "quote\"", "semi;colon", "dot.ted", "new\nline"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace rh::shell
