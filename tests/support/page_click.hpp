#pragma once
// For window tests: a click into the page as a user makes it, so that the page sees a real
// user gesture (a file input only opens its chooser for one). The pointer is moved and
// clicked through the X server with xdotool.
//
//   test:click {x, y}   clicks at (x, y) in CSS pixels of the page's viewport; resolves once
//                       the click was sent, rejects with the reason when it could not be.

#include "shell/run.hpp"

namespace rh::test {

shell::ShellCommand page_click_command();

}  // namespace rh::test
