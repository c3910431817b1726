// The sample web site (engine/samples/site) served on loopback for the whole test program,
// and the environment the engine inherits: REELHARBOUR_SAMPLE_SITE_URL pointing at it, and
// REELHARBOUR_SAMPLE_FAULTS=1 so that the Sample Java package also lists its failing and
// hanging providers. Set before any test starts a thread.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "catalogue/catalogue_fixture.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

std::string g_site_url;

std::string content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}

class SampleSite : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<HttpTestServer>();
    const fs::path root = fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string rel = "/" + fs::relative(entry.path(), root).generic_string();
      Handler handler = respond(200, bytes.str(), {{"Content-Type", content_type(entry.path())}});
      server_->route(rel, handler);
      if (entry.path().extension() == ".html") {
        const std::string bare = rel.substr(0, rel.size() - 5);
        server_->route(bare == "/index" ? "/" : bare, handler);
      }
    }
    g_site_url = "http://127.0.0.1:" + std::to_string(server_->port());
    ::setenv("REELHARBOUR_SAMPLE_SITE_URL", g_site_url.c_str(), 1);
    ::setenv("REELHARBOUR_SAMPLE_FAULTS", "1", 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<HttpTestServer> server_;
};

[[maybe_unused]] ::testing::Environment* const g_site = ::testing::AddGlobalTestEnvironment(new SampleSite);

}  // namespace

std::string sample_site_url() { return g_site_url; }

}  // namespace rh::test
