// The whole program in its own window (WebKitGTK under Xvfb), as a user meets it: the real
// back end and engine with the sample package reading the fixture site on loopback, the
// embedded front-end driven by a test script in the page (clicks on its buttons, and real
// pointer clicks where the page needs a user gesture), the player drawing under the page,
// and GTK's own file dialogs answered by the test.
//
// This test program starts itself again under xvfb-run (see DISABLED_WindowEndToEndChild);
// the parent writes the page script, serves the site, and looks at the report and the
// screenshots.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/run.hpp"
#include "support/file_dialog_answer.hpp"
#include "support/http_test_server.hpp"
#include "support/page_click.hpp"
#include "support/run_program.hpp"
#include "support/sample_site.hpp"
#include "support/video_pictures.hpp"
#include "support/shell_child_process.hpp"
#include "support/xvfb_window.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

// What every scenario's script starts with: the page's alerts are recorded instead of shown,
// events pass through the test on their way to the page, and a few helpers to find and wait.
constexpr const char* kPrelude = R"JS(
const post = (cmd, args) => window.webkit.messageHandlers.reelharbour.postMessage({ cmd, args });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const alerts = [];
window.alert = (message) => { alerts.push(String(message)); };
const events = {};
let pageEmit = null;
Object.defineProperty(window, '__reelharbour_emit', {
  configurable: true,
  get: () => (name, payload) => { (events[name] ||= []).push(payload); if (pageEmit) pageEmit(name, payload); },
  set: (f) => { pageEmit = f; } });
const until = async (what, check, ms = 120000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
};
const shown = (e) => e.getClientRects().length > 0;
// The innermost shown element of `selector` whose text is (or, with `part`, contains) `text`.
const find = (selector, text, part = false) => {
  const hits = [...document.querySelectorAll(selector)].filter(
    (e) => shown(e) && (part ? e.textContent.includes(text) : e.textContent.trim() === text));
  hits.sort((a, b) => a.textContent.length - b.textContent.length);
  return hits[0];
};
const pageText = () => document.body ? document.body.innerText : '';
// A click as a user makes it, in the middle of the element.
const userClick = async (element) => {
  element.scrollIntoView({ block: 'center' });
  await sleep(300);
  const box = element.getBoundingClientRect();
  return post('test:click', { x: box.left + box.width / 2, y: box.top + box.height / 2 });
};
const start = (scenario) => {
  const run = async () => {
    const report = {};
    try {
      if (await scenario(report) === 'again') return;
    } catch (e) {
      report.error = String((e && e.message) || e) + ' ' + String((e && e.stack) || '');
      report.pageText = pageText().slice(0, 3000);  // what the window showed when it gave up
    }
    report.alerts = alerts;
    report.pageDownloads = events['page-download://finished'] || [];
    report.href = location.href;
    await post('test:report', report);
    await post('test:close', {});
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
};
)JS";

// Plays the first episode of the sample series from its details, once the engine lists the
// sample provider (the page is loaded again then, so that the board shows its shelves).
constexpr const char* kPlayScenario = R"JS(
start(async (report) => {
  if (!sessionStorage.getItem('engine-seen')) {
    await until('the engine listing the sample provider', async () => {
      const reply = await post('get_available_extensions', {});
      return reply.ok && reply.value.some((e) => e.name === 'Sample Site');
    }, 240000);
    sessionStorage.setItem('engine-seen', '1');
    location.reload();
    return 'again';
  }
  (await until('the card of the series', () => find('[role=button]', 'Moonlit Harbour', true))).click();
  (await until('the play action', () => {
    const b = find('button', 'Play S1:E1', true);
    return b && !b.disabled && b;
  })).click();
  report.ready = await until('the video being ready',
    () => (events['player://video-ready'] || []).find((p) => p && p.ready), 240000);
  report.pictures = await takeVideoPictures(post);
  report.errors = events['player://error'] || [];
});
)JS";

// A web page in a frame (as the trailer's embed is), and the same page refused as the top
// frame's document.
constexpr const char* kFrameScenario = R"JS(
start(async (report) => {
  let said = null;
  window.addEventListener('message', (e) => { said = { origin: e.origin, data: e.data }; });
  const frame = document.createElement('iframe');
  frame.src = config.framePage;
  frame.title = 'Trailer';
  frame.allow = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture';
  frame.allowFullscreen = true;
  frame.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;border:0;z-index:2147483647';
  document.body.appendChild(frame);
  report.said = await until('the framed page saying it loaded', () => said, 60000);
  // The top frame stays: had it gone, this script would not report.
  location.href = config.framePage;
  await sleep(3000);
  report.afterNavigation = location.href;
});
)JS";

// Export Backup saved through the save dialog, the saved text restored through the page's
// import, then a second export answered with Cancel.
constexpr const char* kBackupScenario = R"JS(
start(async (report) => {
  // The text the page hands over for saving, to compare with the file and to import again.
  const offered = [];
  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (blob) => { offered.push(blob); return createObjectURL(blob); };
  (await until('the Settings tab', () => find('button', 'Settings'))).click();
  const exportButton = () => find('button', 'Export Backup');
  await until('the Export Backup button', exportButton);
  const notice = 'Backup exported successfully!';

  const saved = post('test:answer_file_dialog', { response: 'accept' });
  exportButton().click();
  report.saveDialog = await saved;
  await until('the notice after the save', () => pageText().includes(notice) || alerts.length > 0, 60000);
  report.afterSave = { alerts: [...alerts], notice: pageText().includes(notice) };
  report.savedText = offered.length ? await offered[0].text() : null;

  // The page's own import takes the saved text back.
  const input = document.querySelector('input[type="file"][accept=".json"]');
  const files = new DataTransfer();
  files.items.add(new File([report.savedText || ''], 'backup.json', { type: 'application/json' }));
  input.files = files.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await until('the import answered', () => pageText().includes('Settings restored successfully from backup file!') ||
                                          alerts.length > 0, 60000);
  report.restored = pageText().includes('Settings restored successfully from backup file!');
  report.afterImport = [...alerts];

  const cancelled = post('test:answer_file_dialog', { response: 'cancel' });
  exportButton().click();
  report.cancelDialog = await cancelled;
  await until('the cancelled save settled', () => (events['page-download://finished'] || []).length >= 2, 60000);
  await sleep(1500);  // time for the page to tell anything it would tell
  report.afterCancel = [...alerts];
  report.noticeAfterCancel = pageText().includes('Failed to export backup JSON');
});
)JS";

// The middle of the window, where the player's controls leave the video in sight: coloured
// (neither black nor the page's dark backdrop) and moving between the two pictures.
std::string video_in_the_window(GdkPixbuf* first, GdkPixbuf* second) {
  const auto [coloured, changed, total] = sample_video(
      first, second, 460, 330, 940, 570, [](int r, int g, int b) { return std::max({r, g, b}) < 70; });
  if (coloured <= total / 2)
    return "no video in the window (" + std::to_string(coloured) + " of " + std::to_string(total) +
           " sampled pixels coloured)";
  // A still picture changes no pixel; a small share is enough to show it moves.
  if (changed <= total / 200)
    return "the video does not move (" + std::to_string(changed) + " of " + std::to_string(total) +
           " sampled pixels changed)";
  return "";
}

std::vector<shell::ShellCommand> child_commands() {
  auto commands = window_test_commands([](const json::Value& args) {
    return std::string(std::getenv("RH_WINDOW_E2E_DIR")) + "/" + args.value("name", "shot") + ".png";
  });
  commands.push_back(file_dialog_command());
  commands.push_back(page_click_command());
  commands.push_back(frames_drawn_command());
  commands.push_back(picture_check_command(&video_in_the_window));
  return commands;
}

TEST(DISABLED_WindowEndToEndChild, Run) {
  const char* script = std::getenv("RH_WINDOW_E2E_SCRIPT");
  if (!script) GTEST_SKIP() << "only run as a child";
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  shell::RunOptions options;
  options.extra_commands = child_commands();
  options.page_script = text.str();
  std::string name = "reelharbour";
  char* argv[] = {name.data(), nullptr};
  const int status = shell::run(1, argv, std::move(options));
  std::fflush(nullptr);
  std::_Exit(status);
}

// The fixture web site, the program's home with the sample package installed, and the child.
class WindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path package = fs::path(RH_BINARY_DIR) / "engine" / "samples" / "sample-site.rh3";
    ASSERT_TRUE(fs::exists(package)) << "build the engine_samples target";
    site_ = serve_sample_site(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site");
    const fs::path plugins = fs::path(home_.path()) / ".reelharbour_desktop" / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(package, plugins / "sample-site.rh3");
    // The user's download folder, where the save dialog starts.
    fs::create_directories(downloads());
    fs::create_directories(fs::path(home_.path()) / "config");
    std::ofstream(fs::path(home_.path()) / "config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
  }

  fs::path downloads() const { return fs::path(home_.path()) / "Saved"; }

  // Starts the program with `scenario` in its page and returns its report.
  nlohmann::json run_scenario(const std::string& scenario, const nlohmann::json& config = nlohmann::json::object()) {
    const std::string script_path = home_.path() + "/page.js";
    std::ofstream(script_path) << "(() => {\nconst config = " << config.dump() << ";\n"
                               << kPrelude << kTakeVideoPictures << scenario << "\n})();\n";
    const std::string unreachable = site_->url("/no-such-service");
    std::map<std::string, std::optional<std::string>> env{
        {"RH_WINDOW_E2E_SCRIPT", script_path},
        {"RH_WINDOW_E2E_DIR", home_.path()},
        {"XDG_CONFIG_HOME", home_.path() + "/config"},
        {"XDG_CACHE_HOME", home_.path() + "/cache"},
        {"REELHARBOUR_ENGINE_DIR", std::string(RH_BINARY_DIR) + "/engine"},
        {"REELHARBOUR_SAMPLE_SITE_URL", site_->url("")},
        {"NO_PROXY", "127.0.0.1,localhost"},
        {"no_proxy", "127.0.0.1,localhost"}};
    for (const char* service : {"METADATA", "SKIP_TIMES", "SUBTITLES", "SHORTLINK", "RAW_HOST", "ANIME_DEKHO"})
      env[std::string("REELHARBOUR_") + service + "_URL"] = unreachable;
    child_ = start_self_under_xvfb("DISABLED_WindowEndToEndChild.Run", home_, std::move(env));
    auto report = read_report(*child_, std::chrono::seconds(420));
    if (!report) {
      child_->wait(std::chrono::seconds(5));
      ADD_FAILURE() << "no report from the page; stderr:\n" << child_->stderr_text();
      return nlohmann::json::object();
    }
    return *report;
  }

  void expect_clean_exit() {
    const auto status = child_->wait(std::chrono::seconds(120));
    EXPECT_EQ(status, 0) << child_->stderr_text();
  }

  TempDir home_;
  std::unique_ptr<HttpTestServer> site_;
  std::unique_ptr<ChildProcess> child_;
};

TEST_F(WindowEndToEnd, PlaysAStreamLinkFromTheDetailsUnderThePage) {
  // The stream the sample series' first episode links to: HLS made here with ffmpeg.
  const fs::path stream = fs::path(home_.path()) / "stream";
  fs::create_directories(stream);
  ASSERT_EQ(run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=duration=90:size=640x360:rate=25", "-c:v", "mpeg2video", "-q:v", "4", "-f", "hls",
                         "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename",
                         (stream / "seg%03d.ts").string(), (stream / "master.m3u8").string()}),
            0);
  for (const auto& entry : fs::directory_iterator(stream)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const bool playlist = entry.path().extension() == ".m3u8";
    site_->route("/stream/moonlit-1/" + entry.path().filename().string(),
                 respond(200, bytes.str(),
                         {{"Content-Type", playlist ? "application/vnd.apple.mpegurl" : "video/mp2t"}}));
  }

  const nlohmann::json report = run_scenario(kPlayScenario);
  ASSERT_FALSE(report.contains("error")) << report.dump(2);
  EXPECT_EQ(report["errors"], nlohmann::json::array()) << report.dump(2);
  EXPECT_EQ(report["alerts"], nlohmann::json::array());
  // The page took its pictures once the video surface drew frames, and tried again while they
  // did not show the video; the verdict is the parent's own look at the last two.
  const nlohmann::json& pictures = report["pictures"];
  ASSERT_EQ(pictures["first"]["ok"], true) << report.dump(2);
  ASSERT_EQ(pictures["second"]["ok"], true) << report.dump(2);
  EXPECT_EQ(check_picture_files(pictures["first"]["value"], pictures["second"]["value"], &video_in_the_window), "")
      << report.dump(2);
  expect_clean_exit();
}

TEST_F(WindowEndToEnd, ShowsAWebPageInAFrameAndKeepsTheTopFrame) {
  site_->route("/trailer.html",
               respond(200,
                       "<!doctype html><html><body style=\"margin:0;background:#00ff00\">"
                       "<script>parent.postMessage('trailer-loaded', '*')</script></body></html>",
                       {{"Content-Type", "text/html; charset=utf-8"}}));
  const std::string page = site_->url("/trailer.html");
  const nlohmann::json report = run_scenario(kFrameScenario, {{"framePage", page}});
  ASSERT_FALSE(report.contains("error")) << report.dump(2);
  EXPECT_EQ(report["said"], (nlohmann::json{{"origin", site_->url("")},
                                            {"data", "trailer-loaded"}}));
  EXPECT_EQ(report["afterNavigation"], "app://localhost/index.html");
  expect_clean_exit();
}

TEST_F(WindowEndToEnd, ExportBackupSavesWhereTheUserSaysAndTellsNothingOnACancel) {
  const nlohmann::json report = run_scenario(kBackupScenario);
  ASSERT_FALSE(report.contains("error")) << report.dump(2);

  // The save dialog proposes the dated name in the download folder and asks before replacing.
  ASSERT_EQ(report["saveDialog"]["ok"], true) << report.dump(2);
  const nlohmann::json& proposed = report["saveDialog"]["value"];
  EXPECT_EQ(proposed["action"], "save");
  const std::string name = proposed["name"].get<std::string>();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(reelharbour_backup_\d{4}-\d{2}-\d{2}\.json)"))) << proposed;
  EXPECT_EQ(proposed["folder"], downloads().string());
  EXPECT_EQ(proposed["confirms_overwrite"], true);

  // Saved: the file holds what the page offered, the page says so, and its import takes it back.
  ASSERT_EQ(report["pageDownloads"].size(), 2u) << report.dump(2);
  EXPECT_EQ(report["pageDownloads"][0]["status"], "saved");
  EXPECT_EQ(report["afterSave"]["alerts"], nlohmann::json::array());
  EXPECT_EQ(report["afterSave"]["notice"], true);
  std::ifstream in(downloads() / name, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  ASSERT_TRUE(report["savedText"].is_string()) << report.dump(2);
  EXPECT_EQ(written.str(), report["savedText"].get<std::string>());
  EXPECT_EQ(report["restored"], true) << report.dump(2);
  EXPECT_EQ(report["afterImport"], nlohmann::json::array());

  // Cancelled: the shell says so, nothing more is written, and the page tells no failure.
  EXPECT_EQ(report["pageDownloads"][1]["status"], "cancelled");
  EXPECT_EQ(report["afterCancel"], nlohmann::json::array());
  EXPECT_EQ(report["noticeAfterCancel"], false);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(downloads())) ++files;
  EXPECT_EQ(files, 1u) << "the cancelled save wrote something";
  expect_clean_exit();
}

}  // namespace
}  // namespace rh::test
