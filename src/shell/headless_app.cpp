// The headless run (--bridge): no window and no toolkit. The main thread runs a small event
// loop of its own for dispatch, the start-up hook and the exit hook; the bridge's HTTP server
// runs on the runtime.

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/log.hpp"
#include "extensions/engine_client.hpp"
#include "shell/bridge_server.hpp"
#include "shell/exit_hook.hpp"
#include "shell/fatal.hpp"
#include "shell/run_modes.hpp"
#include "shell/setup.hpp"
#include "shell/shell_commands.hpp"

namespace rh::shell {

namespace {

// Without a window the native handle is 0 and there is no title bar.
class HeadlessWindow final : public Window {
 public:
  NativeHandle native_handle() override { return {platform::NativeWindowHandle{}, {}}; }
  void set_title_bar_colours(std::uint32_t, std::uint32_t) override {}
};

class HeadlessHost final : public ShellHost {
 public:
  explicit HeadlessHost(asio::io_context& main_loop) : main_loop_(main_loop) {}

  void post_main(std::function<void()> job) override { asio::post(main_loop_, std::move(job)); }
  void deliver_event(std::string name, std::string payload_json) override {
    events_->publish(name, payload_json);
  }
  Window* window(std::string_view label) override { return label == "main" ? &main_window_ : nullptr; }

  void attach(EventHub& events) { events_ = &events; }

 private:
  asio::io_context& main_loop_;
  EventHub* events_ = nullptr;  // set before the event loop runs
  HeadlessWindow main_window_;
};

}  // namespace

void run_headless(Launch launch) {
  Runtime runtime;
  asio::io_context main_loop;
  auto work = asio::make_work_guard(main_loop);
  auto host = std::make_shared<HeadlessHost>(main_loop);
  AppHandle app(runtime, host, launch.context);

  auto commands = builtin_shell_commands();
  for (auto& c : launch.options.extra_commands) commands.push_back(std::move(c));
  Dispatcher dispatcher(app, all_command_bodies(), std::move(commands));

  BridgeServer server(
      runtime, launch.context->assets,
      [&main_loop, &dispatcher](Invocation call) {
        asio::post(main_loop, [&dispatcher, call = std::move(call)]() mutable { dispatcher.handle(std::move(call)); });
      },
      launch.context->page_policy);
  host->attach(server.events());

  asio::signal_set signals(main_loop, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    on_run_event(app, RunEvent::ExitRequested);
    on_run_event(app, RunEvent::Exit);
    main_loop.stop();
  });

  asio::post(main_loop, [&] {
    setup_application(app, launch.env);
    if (launch.options.after_setup) launch.options.after_setup(app);
    const std::string token = bridge_token(launch.env.text("REELHARBOUR_BRIDGE_TOKEN"));
    std::uint16_t port = 0;
    try {
      port = server.start(launch.bridge_port, token, extensions::engine_port(launch.env));
    } catch (const std::exception&) {
      stop_program("Failed to start the bridge", std::current_exception());
    }
    log::out("[Bridge] listening on http://127.0.0.1:{}/#token={}", port, token);
    on_run_event(app, RunEvent::Ready);
  });

  main_loop.run();
  server.stop();
  log::out("[Bridge] stopped");
  std::fflush(nullptr);
  // Tasks still running end with the process, as in the window.
  std::_Exit(0);
}

}  // namespace rh::shell
