// The child that the window-script tests start under Xvfb (support/window_script.hpp).

#include <gtest/gtest.h>

#include "support/window_script.hpp"

namespace rh::test {
namespace {

TEST(DISABLED_WindowScriptChild, Run) { run_window_script_child(); }

}  // namespace
}  // namespace rh::test
