#pragma once
// How the top frame's page reaches the shell's message handler, and nothing else does.
//
// WebKitGTK offers a script message handler to every frame of the view, and frames may show
// web pages (a trailer's embed). So the handler is registered in a script world of its own,
// which page scripts cannot enter: only the relay script below runs there, and only in the top
// frame. The relay listens on the top frame's window for call events that carry JSON text,
// posts them to the handler and answers with reply events; the handler's own answers reach the
// relay as JSON text too (platform/web_view.cpp says why). In the page's own world a second
// top-frame script offers the usual `window.webkit.messageHandlers.<name>.postMessage(message)`
// (a promise of the reply) over that pair of events. A framed page has neither script, and a
// page of another origin cannot dispatch events on the top frame's window.
//
// The relay also notes the data: and blob: links that the top frame's document follows (a
// click, the user's or the page's own), so the shell can tell a file the page offered from one
// a framed page tries to download.

#include <string>
#include <string_view>

namespace rh::platform {

// The names one web view's scripts share; `tag` keeps the event names of one run apart.
struct PageChannelNames {
  std::string handler;  // the message handler, as the page sees it ("reelharbour")
  std::string world;    // the script world the handler lives in
  std::string tag;      // a random text, per view
};

// The script for the page's own world (top frame, document start).
std::string page_channel_script(const PageChannelNames& names);

// The script for the handler's world (top frame, document start).
std::string relay_script(const PageChannelNames& names);

// The body of a function run in the handler's world with the argument `url`: true, once, when
// the top frame's document followed a link to `url` (the offer is then used up).
std::string take_offer_function(const PageChannelNames& names);

}  // namespace rh::platform
