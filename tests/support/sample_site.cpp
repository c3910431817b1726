/*
 * Builds an HTTP test server with one fixed 200 reply per regular file under a folder. Each file
 * is read once, up front, so a change to a file after the call is not served.
 */
#include "support/sample_site.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace rh::test {

namespace fs = std::filesystem;

std::unique_ptr<HttpTestServer> serve_sample_site(const fs::path& site_root) {
  auto server = std::make_unique<HttpTestServer>();
  for (const auto& entry : fs::recursive_directory_iterator(site_root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // generic_string gives forward slashes, so site/docs/a.html is routed as /docs/a.html.
    const std::string rel = "/" + fs::relative(entry.path(), site_root).generic_string();
    const std::string ext = entry.path().extension().string();
    const char* type = ext == ".html" ? "text/html; charset=utf-8"
                       : ext == ".json" ? "application/json"
                                        : "application/octet-stream";
    Handler handler = respond(200, bytes.str(), {{"Content-Type", type}});
    server->route(rel, handler);
    // Each page also gets a route without ".html", so /docs/a.html is also served at /docs/a. Only
    // the top-level /index.html is also served at "/".
    if (ext == ".html") server->route(rel == "/index.html" ? "/" : rel.substr(0, rel.size() - 5), handler);
  }
  return server;
}

}  // namespace rh::test
