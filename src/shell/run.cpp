#include "shell/run.hpp"

#include <gtk/gtk.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <string_view>

#include "core/log.hpp"
#include "shell/context_thread.hpp"
#include "shell/fatal.hpp"
#include "shell/run_modes.hpp"

namespace rh::shell {

namespace {

struct CommandLine {
  bool bridge = false;
  std::uint16_t bridge_port = 0;
  std::string error;  // set when the command line cannot be used
};

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--bridge") {
      cl.bridge = true;
    } else if (arg == "--bridge-port") {
      if (i + 1 >= argc) {
        cl.error = "--bridge-port needs a port number";
        break;
      }
      std::string_view value = argv[++i];
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
        cl.error = "--bridge-port needs a port number from 0 to 65535";
        break;
      }
      cl.bridge_port = static_cast<std::uint16_t>(port);
    }
    // Other arguments (GTK's own, for example) are left to the toolkit.
  }
  return cl;
}

// The process's locale, set once before any thread starts (setlocale is not safe while other
// threads run): the user's for everything, but numbers in the C form, which libmpv requires
// for reading and writing its options. GTK is told to leave the locale alone, or its start
// would set the user's number form again.
void set_process_locale() {
  gtk_disable_setlocale();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

int run(int argc, char** argv) { return run(argc, argv, RunOptions{}); }

int run(int argc, char** argv, RunOptions options) {
  set_process_locale();
  CommandLine cl = parse_command_line(argc, argv);
  if (!cl.error.empty()) {
    log::err("{}", cl.error);
    return 2;
  }

  ContextBuild built;
  try {
    built = build_context_on_own_thread(options.context_builder);
  } catch (const std::exception&) {
    stop_program("unable to create thread with 8MiB stack", std::current_exception());
  }
  if (!built.context) {
    log::err("the generated application context panicked during creation");
    return kFailureExitStatus;
  }

  Launch launch;
  launch.context = std::make_shared<const AppContext>(std::move(*built.context));
  launch.options = std::move(options);
  launch.bridge_port = cl.bridge_port;
  if (cl.bridge) run_headless(std::move(launch));
  run_window(std::move(launch), argc, argv);
}

}  // namespace rh::shell
