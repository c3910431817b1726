// The player in the window: how long from the process start until the first video frame is on
// the screen, and how much memory the window's processes hold while the video plays, for the
// program against minimal_player_window (the same layout: header bar, GtkGLArea drawn by
// libmpv under a transparent WebKit page with one magenta block), each started right after the
// other, several rounds. Prints the medians and their ratios (goal: at most 1.2x on both).
//
// Both play the clip once their page has loaded: the program's page asks for it with
// player_load, as the front-end does; the minimal window starts it when WebKit reports the
// load finished. The extension engine the program starts (a Java process) is no part of the
// window and has a benchmark of its own: its memory is printed apart and its CPU time left
// out. Memory is counted over the process and its other children (WebKit's web and network
// processes); the CPU
// time until the first frame is printed too, as it is less shaken by the machine's other load
// than the wall-clock time. Always runs on a screen of its own (xvfb-run).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/run.hpp"
#include "support/free_port.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr const char* kScreen = "-screen 0 1400x900x24";

// ---- the program, as the child of a round ----

// The page as the minimal window's, from the first moment: transparent, with one magenta
// block, whatever the front-end's own page would show while it starts.
constexpr const char* kPageScript = R"JS(
(() => {
  const style = document.createElement('style');
  style.textContent = 'html, body { background: transparent !important; } body > * { display: none !important; } ' +
    'html::after { content: ""; position: fixed; left: 0; top: 0; width: 240px; height: 240px; ' +
    'background: #ff00ff; z-index: 10; }';
  document.documentElement.appendChild(style);
  window.addEventListener('load', () => window.webkit.messageHandlers.reelharbour.postMessage(
      { cmd: 'player_load', args: { url: clipPath } }));
})();
)JS";

int run_the_program(const std::string& clip, char* self) {
  rh::shell::RunOptions options;
  options.page_script = "const clipPath = " + nlohmann::json(clip).dump() + ";\n" + kPageScript;
  char* argv[] = {self, nullptr};
  return rh::shell::run(1, argv, std::move(options));
}

// ---- processes ----

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& log) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its own group, ended whole
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Ends a child: SIGTERM (the program closes through its exit path, stopping the engine), then
// the whole process group.
void end(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(25ms);
  }
  killpg(pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
}

std::vector<pid_t> tree_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char st;
    pid_t ppid;
    rest >> st >> ppid;
    children.emplace(ppid, std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [b, e] = children.equal_range(tree[i]);
    for (auto it = b; it != e; ++it) tree.push_back(it->second);
  }
  return tree;
}

// A "Name:  N kB" line of a /proc file, in MiB.
double field_mib(const std::string& path, const std::string& field) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

struct Memory {
  double rss = 0, pss = 0, engine_rss = 0;
};

std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// CPU time (user + system, seconds) the window's processes have used so far: less shaken by
// the machine's other load than the wall-clock time.
double cpu_seconds_of(pid_t root) {
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  double total = 0;
  for (pid_t pid : tree_of(root)) {
    if (command_name(pid) == "java") continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    total += static_cast<double>(utime + stime) / ticks;
  }
  return total;
}

Memory memory_of(pid_t root) {
  Memory m;
  for (pid_t pid : tree_of(root)) {
    const std::string base = "/proc/" + std::to_string(pid);
    const double rss = field_mib(base + "/status", "VmRSS");
    if (command_name(pid) == "java") {
      m.engine_rss += rss;
      continue;
    }
    m.rss += rss;
    m.pss += field_mib(base + "/smaps_rollup", "Pss");
  }
  return m;
}

// ---- the screen ----

// True when most of a grid of points in the window's video area, away from the page's block,
// shows bright colour: the test picture, not the black surface or the dark page.
bool video_on_screen(Display* display) {
  const Window root = DefaultRootWindow(display);
  int coloured = 0, total = 0;
  for (int y = 420; y <= 780; y += 60)
    for (int x = 420; x <= 1260; x += 120) {
      XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
      if (!image) continue;
      const unsigned long p = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      ++total;
      if (r + g + b > 200 && !(r > 200 && g < 60 && b > 200)) ++coloured;
    }
  return total > 0 && coloured * 10 >= total * 6;
}

struct Round {
  double first_frame_ms = -1;
  double cpu_seconds = 0;  // until the first frame
  Memory memory;
};

Round measure(Display* display, const std::vector<std::string>& args, const fs::path& work, const std::string& label,
              int round) {
  const fs::path home = work / (label + "-" + std::to_string(round));
  fs::create_directories(home);
  std::map<std::string, std::string> env = {{"HOME", home.string()},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CACHE_HOME", (home / "cache").string()},
                                            {"XDG_CONFIG_HOME", (home / "config").string()},
                                            {"REELHARBOUR_ENGINE_PORT", std::to_string(rh::test::free_port())}};
  Round r;
  const auto start = Clock::now();
  const pid_t pid = spawn(args, env, home / "log.txt");
  if (pid < 0) return r;
  while (Clock::now() - start < 60s) {
    if (video_on_screen(display)) {
      r.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      r.cpu_seconds = cpu_seconds_of(pid);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(2ms);
  }
  if (r.first_frame_ms >= 0) {
    // Memory while playing: the largest of a few samples a little after the first frame.
    std::this_thread::sleep_for(3s);
    for (int i = 0; i < 5; ++i) {
      const Memory m = memory_of(pid);
      if (m.rss > r.memory.rss) r.memory = m;
      std::this_thread::sleep_for(400ms);
    }
  } else {
    std::fprintf(stderr, "%s round %d: no video on the screen (see %s)\n", label.c_str(), round,
                 (home / "log.txt").c_str());
  }
  end(pid);
  // The screen is black again before the next round starts.
  std::this_thread::sleep_for(500ms);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int bench() {
  const fs::path work = fs::temp_directory_path() / ("rh-bench-player-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path clip = work / "clip.mp4";
  const std::string make_clip =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=duration=60:size=1280x720:rate=25 "
      "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" + clip.string() + "'";
  if (std::system(make_clip.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const std::string minimal = (fs::path(RH_BINARY_DIR) / "bench" / "minimal_player_window").string();
  const std::vector<std::string> ours = {fs::read_symlink("/proc/self/exe").string(), "--program", clip.string()};
  const std::vector<std::string> theirs = {minimal, clip.string()};

  std::vector<double> ours_cpu, theirs_cpu, ours_ms, theirs_ms, ours_rss, theirs_rss, ours_pss, theirs_pss, engine_rss;
  for (int round = 0; round < kRounds; ++round) {
    const Round a = measure(display, theirs, work, "minimal", round);
    const Round b = measure(display, ours, work, "program", round);
    if (a.first_frame_ms < 0 || b.first_frame_ms < 0) continue;
    theirs_ms.push_back(a.first_frame_ms);
    theirs_cpu.push_back(a.cpu_seconds);
    ours_cpu.push_back(b.cpu_seconds);
    ours_ms.push_back(b.first_frame_ms);
    theirs_rss.push_back(a.memory.rss);
    ours_rss.push_back(b.memory.rss);
    theirs_pss.push_back(a.memory.pss);
    ours_pss.push_back(b.memory.pss);
    engine_rss.push_back(b.memory.engine_rss);
    std::printf("round %d: first frame %.0f ms vs %.0f ms (CPU %.2f s vs %.2f s); RSS %.0f MiB vs %.0f MiB\n", round,
                b.first_frame_ms, a.first_frame_ms, b.cpu_seconds, a.cpu_seconds, b.memory.rss, a.memory.rss);
  }
  XCloseDisplay(display);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (ours_ms.empty()) {
    std::fprintf(stderr, "no round showed video in both windows\n");
    return 1;
  }
  const double t_ours = median(ours_ms), t_theirs = median(theirs_ms);
  const double r_ours = median(ours_rss), r_theirs = median(theirs_rss);
  const double p_ours = median(ours_pss), p_theirs = median(theirs_pss);
  std::printf("process start to first video frame: program %.0f ms, minimal window %.0f ms, ratio %.2f (goal <= 1.2)\n",
              t_ours, t_theirs, t_ours / t_theirs);
  std::printf("CPU time until the first frame: program %.2f s, minimal window %.2f s, ratio %.2f\n",
              median(ours_cpu), median(theirs_cpu), median(ours_cpu) / median(theirs_cpu));
  std::printf("resident memory while playing (window processes): program %.0f MiB, minimal window %.0f MiB, "
              "ratio %.2f (goal <= 1.2)\n",
              r_ours, r_theirs, r_ours / r_theirs);
  std::printf("proportional memory (PSS) while playing: program %.0f MiB, minimal window %.0f MiB, ratio %.2f\n",
              p_ours, p_theirs, p_ours / p_theirs);
  std::printf("extension engine started by the program (not counted above): %.0f MiB resident\n", median(engine_rss));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--program") return run_the_program(argv[2], argv[0]);
  // Always on a screen of its own, where the windows' places are known.
  if (!std::getenv("RH_BENCH_PLAYER_SCREEN")) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv("RH_BENCH_PLAYER_SCREEN", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    execlp("xvfb-run", "xvfb-run", "-a", "-s", kScreen, self.c_str(), static_cast<char*>(nullptr));
    std::perror("xvfb-run");
    return 1;
  }
  return bench();
}
