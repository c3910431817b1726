// Replies in the program's own window that come late or are long: one sent after WebKit's ten
// idle seconds (after which it drops the JavaScript context it keeps for messages, as when a
// folder dialog is left open), one of tens of MiB of text that is not ASCII, and one both late
// and long. The page builds each text again itself and compares it whole with what it got.
//
// The child that runs the window is defined in folder_pick_window_test.cpp (one per program).
// The sanitizer build runs this test with AddressSanitizer in the program.
//
// A guard, not the test of a mend: the program's replies already reached the page exactly when
// this test was written, and it passed on that code too. It keeps late and long replies exact.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

constexpr const char* kScenario = R"JS(
const build = (piece, count) => {
  const parts = new Array(count);
  for (let i = 0; i < count; i++) parts[i] = i + ':' + piece;
  return parts.join('');
};
start(async (report) => {
  report.replies = [];
  for (const round of config.rounds) {
    const expected = build(config.piece, round.count);
    // Nothing else is posted while the reply is awaited: the message context goes idle.
    const reply = await post('test:reply_text', { piece: config.piece, count: round.count, after_ms: round.after_ms });
    const seen = { ok: reply.ok, error: reply.error };
    if (reply.ok) {
      const got = reply.value;
      seen.exact = got === expected;
      seen.length = typeof got === 'string' ? got.length : null;
      seen.expected_length = expected.length;
      if (!seen.exact && typeof got === 'string') {
        let at = 0;
        while (at < expected.length && got[at] === expected[at]) at++;
        seen.differs_at = at;
        seen.got_there = got.slice(at, at + 40);
      }
    }
    report.replies.push(seen);
  }
});
)JS";

TEST(RepliesInTheWindow, LateAndLongRepliesReachThePageExactly) {
  TempDir home;
  // Two, three and four bytes in UTF-8, a surrogate pair in the page, a line separator, and
  // characters that JSON escapes (a quote, a backslash, controls, NUL).
  const std::string piece = "Ré日本\u2028🎬\"\\\n\t\x01" + std::string(1, '\0') + "—ü;";
  const int long_count = 600000;  // about 20 MiB of UTF-8
  const nlohmann::json rounds = {
      {{"count", 3}, {"after_ms", 12000}},
      {{"count", long_count}, {"after_ms", 0}},
      {{"count", long_count}, {"after_ms", 12000}},
  };
  auto child = start_window_script(home, kScenario, {{"piece", piece}, {"rounds", rounds}},
                                   {{"G_SLICE", "always-malloc"}, {"G_DEBUG", "gc-friendly"}});
  auto report = read_report(*child, std::chrono::seconds(420));
  ASSERT_TRUE(report) << child->stderr_text();
  ASSERT_FALSE(report->contains("error")) << report->dump(2);
  const nlohmann::json& seen = (*report)["replies"];
  ASSERT_EQ(seen.size(), rounds.size()) << report->dump(2);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    SCOPED_TRACE(seen[i].dump());
    EXPECT_EQ(seen[i].value("ok", false), true);
    EXPECT_EQ(seen[i].value("exact", false), true);
  }
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
