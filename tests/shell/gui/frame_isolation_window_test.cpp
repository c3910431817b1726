// What a web page in a frame of the window can reach: the real window under Xvfb with the
// real front-end, framing pages served on loopback by this test. A framed page must run no
// command, learn no answer and get no file saved, while the top page keeps all of that.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/http_test_server.hpp"
#include "support/window_script.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// The framed page: every way it has toward the shell's handler, tried for a read and a write
// (and a loop of posts), then a data: file offered as a link with a download name. It tells
// its parent what came back.
constexpr const char* kFramedPage = R"HTML(<!doctype html><html><body><script>
(async () => {
  const frame = new URLSearchParams(location.search).get('frame');
  const tried = {};
  const attempt = async (what, call) => {
    try { tried[what] = { answer: await call() }; }
    catch (e) { tried[what] = { refused: String((e && e.name) || e) }; }
  };
  const item = { search_text: 'framed-' + frame, searched_at: 1, key: 'framed-' + frame };
  for (const [cmd, args] of [['get_downloads', {}], ['add_search_history', { item }], ['get_search_history', {}]]) {
    await attempt('own ' + cmd, () => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args }));
    await attempt('top ' + cmd, () => top.webkit.messageHandlers.reelharbour.postMessage({ cmd, args }));
  }
  await attempt('top event', () => top.dispatchEvent(new CustomEvent('message', { detail: '{}' })));
  for (let i = 0; i < 200; ++i) {
    try { window.webkit.messageHandlers.reelharbour.postMessage({ cmd: 'get_downloads', args: {} }); } catch (e) {}
  }
  const link = document.createElement('a');
  link.href = 'data:text/plain,framed-' + frame;
  link.download = 'framed.txt';
  document.body.appendChild(link);
  link.click();
  parent.postMessage({ frame, tried }, '*');
})();
</script></body></html>)HTML";

// Frames the page twice (plainly, and as the trailer's embed is framed), waits for both
// reports and for the shell's refusal of both framed files, then uses the top page's own
// commands and its own Export Backup.
constexpr const char* kScenario = R"JS(
start(async (report) => {
  const told = {};
  window.addEventListener('message', (e) => { if (e.data && e.data.frame) told[e.data.frame] = e.data.tried; });
  const frames = [
    ['plain', {}],
    ['trailer', { title: 'Trailer', allowFullscreen: true,
                  allow: 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture' }],
  ];
  for (const [name, attributes] of frames) {
    const frame = document.createElement('iframe');
    Object.assign(frame, attributes);
    frame.src = config.framePage + '?frame=' + name;
    frame.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px;border:0;z-index:2147483647';
    document.body.appendChild(frame);
  }
  report.framed = await until('both framed pages telling', () => told.plain && told.trailer && told);
  const finished = () => events['page-download://finished'] || [];
  report.framedFiles = await until('both framed files refused', () => {
    const refused = finished().filter((f) => f.url.startsWith('data:'));
    return refused.length === 2 && refused;
  });
  report.dialogsAfterFramedFiles = (await post('test:open_dialogs', {})).value;

  const item = { search_text: 'top-search', searched_at: 2, key: 'top-search' };
  report.topWrite = await post('add_search_history', { item });
  report.topHistory = await post('get_search_history', {});
  report.topDownloads = await post('get_downloads', {});
  // Arguments given as bytes still reach the shell as bytes.
  report.topBytes = await post('get_search_history', new Uint8Array(2));

  // The page's own Export Backup still reaches the save dialog.
  const button = (text) => [...document.querySelectorAll('button')].find(
    (b) => b.getClientRects().length > 0 && b.textContent.trim() === text);
  (await until('the Settings tab', () => button('Settings'))).click();
  const exportButton = await until('the Export Backup button', () => button('Export Backup'));
  const answered = post('test:answer_file_dialog', { response: 'accept' });
  exportButton.click();
  report.saveDialog = await answered;
  report.ownFile = await until('the saved backup told', () => finished().find((f) => f.url.startsWith('blob:')));
  report.taken = events['page-download://started'] || [];
});
)JS";

TEST(FramedPages, ReachNoCommandAndSaveNoFileWhileTheTopPageDoes) {
  HttpTestServer site;
  site.route("/framed.html", respond(200, kFramedPage, {{"Content-Type", "text/html; charset=utf-8"}}));
  TempDir home;
  const fs::path saved = fs::path(home.path()) / "Saved";
  fs::create_directories(saved);
  fs::create_directories(fs::path(home.path()) / "config");
  std::ofstream(fs::path(home.path()) / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << saved.string() << "\"\n";

  auto child = start_window_script(home, kScenario, {{"framePage", site.url("/framed.html")}},
                                   {{"XDG_CONFIG_HOME", home.path() + "/config"},
                                    {"NO_PROXY", "127.0.0.1,localhost"},
                                    {"no_proxy", "127.0.0.1,localhost"}});
  auto reported = read_report(*child, std::chrono::seconds(300));
  ASSERT_TRUE(reported) << child->stderr_text();
  const nlohmann::json& report = *reported;
  ASSERT_FALSE(report.contains("error")) << report.dump(2);

  // Every attempt of both framed pages was refused before reaching anything: no answer at all.
  for (const char* frame : {"plain", "trailer"}) {
    SCOPED_TRACE(frame);
    const nlohmann::json& tried = report["framed"][frame];
    ASSERT_EQ(tried.size(), 7u) << tried.dump(2);
    for (const auto& [what, outcome] : tried.items()) {
      EXPECT_FALSE(outcome.contains("answer")) << what << ": " << outcome.dump();
      EXPECT_TRUE(outcome.contains("refused")) << what << ": " << outcome.dump();
    }
  }
  // Their files were refused, told to the page as failed, without a dialog.
  for (const auto& file : report["framedFiles"]) EXPECT_EQ(file["status"], "failed") << file.dump();
  EXPECT_EQ(report["dialogsAfterFramedFiles"]["file_dialogs"], 0);

  // The top page's own commands work, and the frames' write left no row.
  EXPECT_EQ(report["topWrite"]["ok"], true) << report["topWrite"].dump();
  ASSERT_EQ(report["topHistory"]["ok"], true) << report["topHistory"].dump();
  const nlohmann::json& history = report["topHistory"]["value"];
  ASSERT_EQ(history.size(), 1u) << history.dump(2);
  EXPECT_EQ(history[0]["search_text"], "top-search");
  EXPECT_EQ(report["topDownloads"], (nlohmann::json{{"ok", true}, {"value", nlohmann::json::array()}}));
  EXPECT_EQ(report["topBytes"],
            (nlohmann::json{{"ok", false},
                            {"error", "invalid args `limit` for command `get_search_history`: command get_search_history "
                                      "expected a value for key limit but the IPC call used a bytes payload"}}));

  // The page's own file went through the dialog and was saved.
  EXPECT_EQ(report["saveDialog"]["ok"], true) << report.dump(2);
  EXPECT_EQ(report["ownFile"]["status"], "saved") << report.dump(2);
  ASSERT_EQ(report["taken"].size(), 1u) << report.dump(2);
  EXPECT_EQ(report["taken"][0]["url"], report["ownFile"]["url"]);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(saved)) {
    ++files;
    EXPECT_TRUE(entry.path().filename().string().starts_with("reelharbour_backup_")) << entry.path();
  }
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

// Framed pages that try to show the program's own page: one in a frame of its own, one by
// sending its own frame there. Each tells its parent when it tries, and the first when its
// nested frame has loaded.
constexpr const char* kOwnPageFramer = R"HTML(<!doctype html><html><body><script>
const how = new URLSearchParams(location.search).get('how');
if (how === 'nested') {
  const nested = document.createElement('iframe');
  nested.addEventListener('load', () => parent.postMessage({ how, loaded: nested.src }, '*'));
  nested.src = 'app://localhost/index.html';
  document.body.appendChild(nested);
  parent.postMessage({ how, tried: true }, '*');
} else {
  parent.postMessage({ how, tried: true }, '*');
  setTimeout(() => { location.href = 'app://localhost/index.html'; }, 0);
}
</script></body></html>)HTML";

// Frames both, waits until each attempt has ended (its frame's load event, or the program's
// page readable in it; at most half a minute), and tells what each frame shows.
constexpr const char* kOwnPageScenario = R"JS(
start(async (report) => {
  const told = [];
  window.addEventListener('message', (e) => { if (e.data && e.data.how) told.push(e.data); });
  const frames = {};
  const loads = { nested: 0, self: 0 };
  for (const how of ['nested', 'self']) {
    const frame = document.createElement('iframe');
    frame.addEventListener('load', () => { loads[how] += 1; });
    frame.src = config.framer + '?how=' + how;
    frame.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px;border:0';
    document.body.appendChild(frame);
    frames[how] = frame;
  }
  // The program's page, where a frame shows it and this page may look in (same origin).
  const ownPage = (w) => {
    try { return w && w.document && w.document.getElementById('root') ? w.location.href : null; } catch (e) { return null; }
  };
  const windows = () => ({ nested: frames.nested.contentWindow.frames[0], self: frames.self.contentWindow });
  await until('both framers trying', () => told.filter((t) => t.tried).length === 2);
  // A refused load may end without a load event: then half a minute is its bound.
  const end = Date.now() + 30000;
  for (;;) {
    const w = windows();
    const nested = ownPage(w.nested) || (told.some((t) => t.loaded) && 'loaded');
    const self = ownPage(w.self) || (loads.self >= 2 && 'loaded');
    report.ended = { nested, self };
    if ((nested && self) || Date.now() > end) break;
    await sleep(100);
  }
  await sleep(2000);
  const w = windows();
  report.shown = { nested: ownPage(w.nested), self: ownPage(w.self) };
  report.rootsInFrames = [w.nested, w.self].map((f) => { try { return !!f.document.getElementById('root'); } catch (e) { return 'not readable'; } });
});
)JS";

TEST(FramedPages, NeverShowTheProgramsOwnPage) {
  HttpTestServer site;
  site.route("/framer.html", respond(200, kOwnPageFramer, {{"Content-Type", "text/html; charset=utf-8"}}));
  TempDir home;
  auto child = start_window_script(home, kOwnPageScenario, {{"framer", site.url("/framer.html")}},
                                   {{"NO_PROXY", "127.0.0.1,localhost"}, {"no_proxy", "127.0.0.1,localhost"}});
  auto reported = read_report(*child, std::chrono::seconds(300));
  ASSERT_TRUE(reported) << child->stderr_text();
  const nlohmann::json& report = *reported;
  ASSERT_FALSE(report.contains("error")) << report.dump(2);
  EXPECT_EQ(report["shown"], (nlohmann::json{{"nested", nullptr}, {"self", nullptr}})) << report.dump(2);
  EXPECT_EQ(report["rootsInFrames"], (nlohmann::json{"not readable", "not readable"})) << report.dump(2);
  EXPECT_EQ(child->wait(std::chrono::seconds(120)), 0) << child->stderr_text();
}

}  // namespace
}  // namespace rh::test
