#pragma once
// A failed assertion inside gumbo ends the parse, not the program.
//
// Gumbo is built with its assertions on, and some markup breaks one of them (a CDATA section in
// a table's MathML or SVG text followed by text, for one). Its assert() calls __assert_fail,
// which this program defines (html_parser_failure.cpp): the dynamic linker binds gumbo's call
// to the program's own definition. While a parse runs on the calling thread and the call comes
// from gumbo's code, the parse is stopped the way the arena stops it for its bounds (a jump back
// into HtmlParseArena::parse, past gumbo's C frames; every byte of the parse is the arena's), and
// the page is refused. Everywhere else the standard behaviour stays: the message, then abort().

namespace rh::catalogue {

class HtmlParseArena;

// Marks the parse that runs on this thread (null: none). Set by HtmlParseArena::parse.
void set_parse_on_this_thread(HtmlParseArena* arena) noexcept;

}  // namespace rh::catalogue
