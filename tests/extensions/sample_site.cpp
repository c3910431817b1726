// The sample web site that the sample packages read (engine/samples/site), served on loopback
// for the whole test program. REELHARBOUR_SAMPLE_SITE_URL points at it, set before any test
// starts, so every engine a test starts inherits it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "extensions/package_fixture.hpp"
#include "support/http_test_server.hpp"

namespace rh::test {
namespace {

class SampleSiteEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<HttpTestServer>();
    const fs::path root = fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site";
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = "/" + fs::relative(e.path(), root).generic_string();
      const bool html = e.path().extension() == ".html";
      Handler h = respond(200, read_file(e.path()),
                          {{"Content-Type", html ? "text/html; charset=utf-8" : "application/json"}});
      server_->route(rel, h);
      if (html) server_->route(rel == "/index.html" ? "/" : rel.substr(0, rel.size() - 5), h);
    }
    ::setenv("REELHARBOUR_SAMPLE_SITE_URL", server_->url("").c_str(), 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<HttpTestServer> server_;
};
[[maybe_unused]] ::testing::Environment* const g_site = ::testing::AddGlobalTestEnvironment(new SampleSiteEnvironment);

}  // namespace
}  // namespace rh::test
