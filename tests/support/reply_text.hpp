#pragma once
// For window tests of the reply path: a command whose reply is text of a size and a delay the
// page asks for, so that a test can see long and late replies reach the page exactly.
//
//   test:reply_text {piece, count, after_ms?}
//     resolves, after_ms later (from a runtime task; nothing else is sent meanwhile), with the
//     text made of `count` pieces "<i>:<piece>" for i = 0..count-1, which the page can build
//     again itself and compare whole.

#include "shell/run.hpp"

namespace rh::test {

shell::ShellCommand reply_text_command();

}  // namespace rh::test
