#pragma once
// What the web view lets its frames do. The top frame stays on the application's own origin;
// frames inside it may show http and https pages (an embedded trailer); a file that the page
// itself builds (a blob: URL of its own origin, or a data: URL) is saved as a download; links
// to outside pages go to the system opener. Pure decisions, so they can be checked alone.
//
// WebKit does not say which frame a navigation is for when it asks about it, so a navigation
// to an http or https page is let through there and the top frame is held at the response:
// a document for the top frame that does not come from the application's origin, and a
// document for any other frame that does, are refused before anything of them is shown.

#include <string_view>

namespace rh::platform {

// `uri` lies under `origin` ("app://localhost"): the origin itself or a path below it.
bool is_under_origin(std::string_view origin, std::string_view uri);

// A file built by the page: a blob: URL of the page's own origin, or a data: URL.
bool is_page_file_url(std::string_view origin, std::string_view uri);

enum class NavigationVerdict {
  Use,          // load it in its frame
  Download,     // save it as a file (through the save dialog)
  Refuse,       // stay where the frame is
  OpenOutside,  // stay, and hand the URL to the system opener
};

struct NavigationAsk {
  std::string_view uri;
  bool new_window = false;    // the page asked for a new window (target "_blank", window.open)
  bool link_clicked = false;  // the user followed a link
};

NavigationVerdict decide_navigation(std::string_view origin, const NavigationAsk& ask);

// Whether a response may go on to its frame: false for a top-frame document from outside the
// origin, for a frame's document of the application's own scheme (a framed page must not run
// a second copy of the application, with its storage and its bridge, inside itself), and for a
// frame's response that would only be a download (frames never download).
bool response_allowed(std::string_view origin, std::string_view uri, bool top_frame_document,
                      bool showable);

}  // namespace rh::platform
