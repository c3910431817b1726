// How long the extension engine takes from its spawn until /providers lists the sample
// packages, against a bare JDK HttpServer answering "hello", started with the same JVM options
// and polled the same way, each engine start right after a hello start. Prints both medians
// with their spread and their ratio (goal: at most 1.5x). Also times a whole supervised start
// (start_engine, with its fixed pauses) for reference.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include "core/http_client.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_child.hpp"
#include "extensions/engine_client.hpp"
#include "extensions/engine_process.hpp"
#include "extensions/java_discovery.hpp"
#include "platform/port_owner.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Both paired benchmarks run this many rounds. With an odd count, median() picks the true middle:
// index 3 of the 7 sorted times.
constexpr int kRounds = 7;
// start_hello puts these in front of its class path and class name. The hello server therefore
// starts with exactly these JVM flags.
const std::vector<std::string> kJvmOptions = {"-Xverify:none", "-XX:TieredStopAtLevel=1", "-Djava.awt.headless=true",
                                              "-Xms32m", "-Xmx512m"};

constexpr const char* kHelloSource = R"(import com.sun.net.httpserver.HttpServer;
import java.net.InetSocketAddress;
public class Hello {
  public static void main(String[] args) throws Exception {
    HttpServer server = HttpServer.create(new InetSocketAddress("127.0.0.1", Integer.parseInt(args[0])), 0);
    server.createContext("/", exchange -> {
      byte[] body = "hello".getBytes();
      exchange.sendResponseHeaders(200, body.length);
      exchange.getResponseBody().write(body);
      exchange.close();
    });
    server.start();
  }
}
)";

// Paths shared by every benchmark through g_setup. prepare fills work, java, plugins and
// hello_classes, while engine_dir comes from the build directory macro. main checks that
// engine.jar exists there before anything else runs.
struct Setup {
  fs::path work;
  fs::path java;
  fs::path engine_dir = fs::path(RH_BINARY_DIR) / "engine";
  fs::path plugins;
  fs::path hello_classes;
};

// main sets this only after prepare succeeds, and the benchmark functions dereference it without
// checking.
Setup* g_setup = nullptr;
// Only BM_EngineStartToProviders appends to these, one hello time and one engine time per round.
// Index i of both vectors therefore comes from the same round, which the ratio loop in main relies
// on.
std::vector<double> g_hello_ms;
std::vector<double> g_engine_ms;

// Binds a TCP socket to loopback port 0 so the kernel chooses a port, reads the chosen port back
// with getsockname, and closes the socket. A server is then started on that number.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // sin_port is in network byte order; ntohs turns it into the plain port number.
  return ntohs(addr.sin_port);
}

// Polls GET url every 5 ms until `done` accepts a response (60 s at most); the elapsed time.
template <class Done>
double poll_until(rh::Runtime& rt, rh::http::Client& client, const std::string& url, Clock::time_point start,
                  Done done) {
  // block_on runs the coroutine on the runtime and blocks the calling thread until the coroutine
  // returns the elapsed milliseconds or throws.
  return rt.block_on([&]() -> rh::Task<double> {
    // start is taken by the caller before the spawn, so the 60 s budget and the result both
    // include the process start.
    while (Clock::now() - start < 60s) {
      // While the server is not yet listening, send throws. Swallowing the exception lets polling
      // continue instead of ending the round.
      try {
        auto r = co_await client.send(rh::http::Request(url));
        // A response that done rejects, for example an empty provider list, also falls through to
        // the next poll.
        if (done(r)) co_return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      } catch (const std::exception&) {
      }
      // The 5 ms gap means a reported time can exceed the real readiness moment by up to about 5
      // ms plus one request.
      co_await rh::sleep_for(5ms);
    }
    // This leaves through block_on and out of the benchmark function, so a server that never
    // becomes ready ends the run instead of hanging it.
    throw std::runtime_error("no answer within 60 s from " + url);
  }());
}

// Kills the started server and waits (bounded) until it has ended and its port is free.
void stop(rh::extensions::EngineChild& child, std::uint16_t port) {
  // The kill comes first, then a wait of at most 10 s for the process to end.
  child.kill_now();
  child.wait_for_exit(10s);
  // A second bounded wait polls every 10 ms until nothing listens on the port. The next round then
  // starts only after the old server has let go of its socket.
  const auto until = Clock::now() + 10s;
  while (rh::platform::has_listener(port) && Clock::now() < until) std::this_thread::sleep_for(10ms);
}

// v is taken by value, so sorting it leaves the caller's round order intact. For an even size this
// picks the upper middle value, for example index 2 of 4. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One start of the bare server, polled until it answers; the elapsed time.
double start_hello(rh::Runtime& rt, rh::http::Client& client) {
  const auto port = free_port();
  auto args = kJvmOptions;
  // The port goes last, where Hello reads it as args[0].
  args.insert(args.end(), {"-cp", g_setup->hello_classes.string(), "Hello", std::to_string(port)});
  // The clock starts before the spawn, so the JVM's start-up is inside the measured time.
  const auto start = Clock::now();
  const auto child = rh::extensions::spawn_engine_child(g_setup->java, args, g_setup->work);
  // Readiness here is the first 200 answer from any path.
  const double ms = poll_until(rt, client, "http://127.0.0.1:" + std::to_string(port) + "/", start,
                               [](const rh::http::Response& r) { return r.status == 200; });
  stop(*child, port);
  return ms;
}

// One start of the engine as the back end starts it, polled until /providers lists something.
double start_engine(rh::Runtime& rt, rh::http::Client& client) {
  // The stub jar and engine jar are joined with ':', the POSIX class path separator.
  const std::string cp =
      (g_setup->engine_dir / "android-stubs.jar").string() + ":" + (g_setup->engine_dir / "engine.jar").string();
  const auto port = free_port();
  auto args = rh::extensions::engine_arguments(cp, port, g_setup->plugins);
  const auto start = Clock::now();
  // Unlike the hello server, the engine runs with engine_dir as its working directory.
  const auto child = rh::extensions::spawn_engine_child(g_setup->java, args, g_setup->engine_dir);
  const double ms = poll_until(rt, client, "http://127.0.0.1:" + std::to_string(port) + "/providers", start,
                               [](const rh::http::Response& r) { return r.status == 200 && r.body != "[]"; });
  stop(*child, port);
  return ms;
}

void BM_HelloServerStart(benchmark::State& state) {
  rh::Runtime rt(2, 2);
  auto client = rh::http::Client::create(rt);
  // SetIterationTime takes seconds, so milliseconds are divided by 1000; 420 ms is reported as
  // 0.42.
  for (auto _ : state) state.SetIterationTime(start_hello(rt, *client) / 1000);
}

// Each round starts the bare server and then the engine, so both meet the same machine load;
// the ratio is taken over these pairs.
void BM_EngineStartToProviders(benchmark::State& state) {
  rh::Runtime rt(2, 2);
  auto client = rh::http::Client::create(rt);
  for (auto _ : state) {
    // The hello start runs first and the engine start right after it, and both times are recorded.
    // Only the engine time is reported as this benchmark's iteration time.
    g_hello_ms.push_back(start_hello(rt, *client));
    const double ms = start_engine(rt, *client);
    g_engine_ms.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
}

// The whole supervised start, with the health and provider waits' fixed pauses.
void BM_SupervisedStart(benchmark::State& state) {
  rh::Runtime rt(2, 2);
  // After the program, dev and current-directory roots are cleared, the engine can only be found
  // through build_engine_dir, which points at this build's engine folder.
  auto roots = rh::extensions::EngineSearchRoots::standard(rh::platform::Environment::process());
  roots.program_dir.reset();
  roots.dev_dir.reset();
  roots.current_dir.reset();
  roots.build_engine_dir = g_setup->engine_dir;
  for (auto _ : state) {
    // Each round builds a new client on a newly chosen port, so no state carries over between
    // rounds.
    rh::extensions::EngineClient engine(rt, free_port(), g_setup->plugins, roots);
    const auto start = Clock::now();
    // A failed start marks the benchmark with an error instead of recording a time as if it had
    // succeeded.
    if (!rt.block_on(rh::extensions::start_engine(engine))) state.SkipWithError("engine did not start");
    // duration<double> is already in seconds, so no division is needed here.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    rh::extensions::stop_engine(engine);
  }
}

bool prepare(Setup& setup) {
  // The process id in the name keeps concurrent runs from sharing a work directory.
  setup.work = fs::temp_directory_path() / ("rh-bench-engine-" + std::to_string(::getpid()));
  setup.plugins = setup.work / "plugins";
  setup.hello_classes = setup.work / "classes";
  fs::create_directories(setup.plugins);
  fs::create_directories(setup.hello_classes);
  for (const char* sample : {"sample-site.rh3", "sample-java.rh3"}) {
    // copy_file with default options throws if the target exists; the per-process directory starts
    // empty.
    fs::copy_file(setup.engine_dir / "samples" / sample, setup.plugins / sample);
  }
  auto java = rh::extensions::find_system_java(rh::extensions::EngineSearchRoots::standard(rh::platform::Environment::process()));
  // Without a system Java nothing can be measured, so main exits with 1.
  if (!java) return false;
  // If the found java can be resolved on PATH, that path is used; otherwise the path from
  // find_system_java is kept.
  setup.java = rh::extensions::find_on_search_path(java->string(), std::getenv("PATH")).value_or(*java);
  fs::path javac = setup.java.parent_path() / "javac";
  // javac is looked for next to java first, then on PATH, and as a last resort the bare name is
  // used.
  if (!fs::exists(javac)) javac = rh::extensions::find_on_search_path("javac", std::getenv("PATH")).value_or("javac");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before javac reads it.
  std::ofstream(setup.work / "Hello.java") << kHelloSource;
  auto built = rh::extensions::run_captured(
      javac, {"-d", setup.hello_classes.string(), (setup.work / "Hello.java").string()}, std::chrono::minutes(2));
  // An empty result means javac was not started, and a nonzero exit means compilation failed.
  // Either way the error is printed and setup fails.
  if (!built || built->exit_code != 0) {
    std::fprintf(stderr, "javac failed: %s\n", built ? built->err.c_str() : "not started");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize consumes the benchmark's own flags, such as --benchmark_filter, before the program
  // reads anything else.
  benchmark::Initialize(&argc, argv);
  Setup setup;
  // A build without engine.jar exits with 0, so this benchmark does not count as failed when the
  // engine is not built.
  if (!fs::exists(setup.engine_dir / "engine.jar")) {
    std::fprintf(stderr, "engine.jar is not built (RH_BUILD_ENGINE=OFF)\n");
    return 0;
  }
  if (!prepare(setup)) return 1;
  g_setup = &setup;

  // Registration happens only after setup succeeds, so no benchmark runs with g_setup unset.
  // Manual time makes each iteration's time the value from SetIterationTime.
  benchmark::RegisterBenchmark("hello_http_server_start", BM_HelloServerStart)
      ->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("engine_start_to_providers", BM_EngineStartToProviders)
      ->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("supervised_start_engine", BM_SupervisedStart)
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // If a filter skips engine_start_to_providers, both vectors stay empty and no summary is
  // printed.
  if (!g_hello_ms.empty() && g_hello_ms.size() == g_engine_ms.size()) {
    const double hello = median(g_hello_ms);
    const double engine = median(g_engine_ms);
    std::vector<double> ratios;
    // Each ratio pairs one round's engine and hello times, for example 630 ms / 420 ms = 1.50.
    for (std::size_t i = 0; i < g_engine_ms.size(); ++i) ratios.push_back(g_engine_ms[i] / g_hello_ms[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("engine start to providers listed: %.0f ms median (%.0f to %.0f); bare HttpServer hello: %.0f ms "
                "median (%.0f to %.0f); ratio %.2fx (rounds %.2fx to %.2fx; goal: at most 1.5x)\n",
                engine, *std::min_element(g_engine_ms.begin(), g_engine_ms.end()),
                *std::max_element(g_engine_ms.begin(), g_engine_ms.end()), hello,
                *std::min_element(g_hello_ms.begin(), g_hello_ms.end()),
                *std::max_element(g_hello_ms.begin(), g_hello_ms.end()), engine / hello, *low, *high);
  }
  // The error_code overload keeps a failed cleanup from throwing at exit.
  std::error_code ec;
  fs::remove_all(setup.work, ec);
  return 0;
}
