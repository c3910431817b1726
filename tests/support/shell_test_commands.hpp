#pragma once
// Commands that tests add to a run of the shell (through RunOptions), to see it work before
// the application's own command bodies exist:
//   test:echo {value}          resolves with value, from a runtime task
//   test:fail                  rejects with "deliberate failure", from a runtime task
//   test:wait                  resolves with "released" once test:release is called
//   test:release               releases every waiting test:wait; resolves with their number
//   test:emit {name, count}    emits count events {"i": 0..count-1} from a runtime worker
//   test:report {...}          prints "[Test] report {args as JSON}" on standard output
// and an after-setup step that emits "test://early" {"i": 0..4} from a worker thread before
// the page or any event stream exists.

#include <vector>

#include "shell/run.hpp"

namespace rh::test {

std::vector<shell::ShellCommand> shell_test_commands();
void emit_early_events(const shell::AppHandle& app);

}  // namespace rh::test
