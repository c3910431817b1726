#pragma once
// EngineClient: the one handle on the extension engine, the Java program that runs the
// provider packages and answers over HTTP on 127.0.0.1. It holds where the engine listens, the
// HTTP client that reaches it, and the state the supervision code shares: the last start
// failure, the start lock, the ready flag and the engine process it started. Created once at
// start-up and shared; dropping it sends nothing to the engine (the engine still ends with the
// program).
//
//   auto engine = std::make_shared<EngineClient>(runtime, engine_port(env), plugins_dir);
//   bool up = co_await engine->check_health();
//   auto text = co_await engine->post("/search", body, "Engine search error: ");
//
// Requests never go through an HTTP proxy (the client exempts 127.0.0.1).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "extensions/engine_child_watch.hpp"
#include "extensions/engine_shared_start.hpp"
#include "extensions/engine_start_lock.hpp"
#include "extensions/java_discovery.hpp"
#include "platform/environment.hpp"

namespace rh::extensions {

inline constexpr std::uint16_t kDefaultEnginePort = 45732;
inline constexpr std::string_view kEnginePortVariable = "REELHARBOUR_ENGINE_PORT";
inline constexpr std::string_view kEngineMainClass = "com.quenmarov.reelharbour.desktop.MainKt";

// The engine port: REELHARBOUR_ENGINE_PORT when it holds a port number (1 to 65535), else 45732.
std::uint16_t engine_port(const platform::Environment& env);

// One provider as the engine lists it. Every field is required.
struct EngineProviderInfo {
  std::string name;
  std::string main_url;
  std::vector<std::string> supported_types;
  bool has_main_page = false;
  std::string lang;
};
RH_JSON_RECORD(EngineProviderInfo, name, main_url, supported_types, has_main_page, lang)

class EngineClient {
 public:
  // The shared client gets a 35-second whole-request time-out (a client with all defaults if
  // that cannot be built). `search` is where the engine's files and Java are looked for.
  EngineClient(Runtime& runtime, std::uint16_t port, std::optional<std::filesystem::path> plugins_dir,
               EngineSearchRoots search = EngineSearchRoots::standard(platform::Environment::process()));
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  Runtime& runtime() const noexcept { return runtime_; }
  // "http://127.0.0.1:{port}"; every request URL is this followed by the path.
  const std::string& base_url() const noexcept { return base_url_; }
  std::uint16_t port() const noexcept { return port_; }
  const std::optional<std::filesystem::path>& plugins_dir() const noexcept { return plugins_dir_; }
  const EngineSearchRoots& search_roots() const noexcept { return search_; }
  // The shared client for every engine request but the health check.
  const std::shared_ptr<http::Client>& client() const noexcept { return client_; }

  // GET /health, up to three attempts 500 ms apart, each limited to 15 seconds; true at the
  // first 2xx status. Never fails.
  Task<bool> check_health();
  // GET /providers; the body is read whatever the status and decoded strictly.
  Task<std::vector<EngineProviderInfo>> list_providers();
  // POST /reload; fails with "Engine reload error: {body}" on a status other than 2xx.
  Task<void> reload_extensions();

  // POST `path` with `body` as JSON. A 2xx status gives the reply text; any other fails with
  // `error_prefix` followed by the reply text (empty when it cannot be read).
  Task<std::string> post(std::string_view path, const json::Value& body, std::string_view error_prefix);
  // The same, with the reply decoded strictly as T (a decoding failure is the reader's error).
  template <class T>
  Task<T> post_for(std::string_view path, const json::Value& body, std::string_view error_prefix) {
    const std::string text = co_await post(path, body, error_prefix);
    co_return json::parse<T>(text);
  }

  // The last start failure, if any. Readers never wait for a start, only for a write.
  std::optional<std::string> last_error() const;
  void set_last_error(std::optional<std::string> text);

  // Serialises engine starts and restarts.
  StartLock& start_lock() noexcept { return start_lock_; }
  // The start that callers needing the engine share while it runs (ensure_running).
  SharedStart& shared_start() noexcept { return shared_start_; }
  // The engine is known to be running (sequentially consistent loads and stores).
  std::atomic<bool>& ready() noexcept { return ready_; }
  // The engine process this client started, for ending it with the program.
  const std::shared_ptr<EngineChildWatch>& child_watch() const noexcept { return child_watch_; }

 private:
  Runtime& runtime_;
  const std::uint16_t port_;
  const std::string base_url_;
  const std::optional<std::filesystem::path> plugins_dir_;
  const EngineSearchRoots search_;
  const std::shared_ptr<http::Client> client_;         // shared by all tasks; thread-safe
  const std::shared_ptr<http::Client> health_client_;  // health checks only, 15-second limit

  mutable std::shared_mutex last_error_mutex_;
  std::optional<std::string> last_error_;  // guarded by last_error_mutex_; written by starts

  StartLock start_lock_;          // thread-safe
  SharedStart shared_start_;      // thread-safe
  std::atomic<bool> ready_{false};
  const std::shared_ptr<EngineChildWatch> child_watch_ = std::make_shared<EngineChildWatch>();
};

}  // namespace rh::extensions
