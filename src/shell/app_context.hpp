#pragma once
// The application context handed to the shell before any window exists: the product's
// configuration, its one window, the access capability and the embedded front-end.

#include <span>
#include <string>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace rh::shell {

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // page asset the window loads, "index.html"
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool center = true;
  bool transparent = true;
  bool resizable = true;
  bool decorations = true;
};

// The one access capability: the URL schemes the opener may hand to the system.
struct Capability {
  std::string identifier;                  // "default"
  std::vector<std::string> opener_scopes;  // "mailto:*", "tel:*", "http://*", "https://*"
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
};

struct AppContext {
  AppConfig config;
  Capability capability;
  std::span<const EmbeddedAsset> assets;
  // The content security policy sent with the page: scripts only from the program's own
  // origin and the embedded script files' hashes; nothing else restricted.
  std::string page_policy;
};

// Builds the context of this product. Called once, on the context thread.
AppContext generated_context();

}  // namespace rh::shell
