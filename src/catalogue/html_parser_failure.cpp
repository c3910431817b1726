#include "catalogue/html_parser_failure.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "catalogue/html_parse_arena.hpp"

namespace rh::catalogue {

namespace {
thread_local HtmlParseArena* parse_on_this_thread = nullptr;
}  // namespace

void set_parse_on_this_thread(HtmlParseArena* arena) noexcept { parse_on_this_thread = arena; }

}  // namespace rh::catalogue

// Interposes the C library's: gumbo's assert() lands here. Declared as <assert.h> does.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) noexcept {
  using rh::catalogue::HtmlParseArena;
  if (HtmlParseArena* arena = rh::catalogue::parse_on_this_thread; arena && arena->in_parser())
    arena->stop_on_assertion(assertion, file, line);  // does not return
  // Anywhere else, the C library's own: its message, then abort().
  using AssertFail = void (*)(const char*, const char*, unsigned int, const char*);
  if (auto next = reinterpret_cast<AssertFail>(dlsym(RTLD_NEXT, "__assert_fail"))) next(assertion, file, line, function);
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, assertion);
  std::abort();
}
