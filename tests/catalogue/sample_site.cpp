// The sample web site (engine/samples/site) served on loopback for the whole test program,
// and the environment the engine inherits: REELHARBOUR_SAMPLE_SITE_URL pointing at it, and
// REELHARBOUR_SAMPLE_FAULTS=1 so that the Sample Java package also lists its failing and
// hanging providers. Set before any test starts a thread.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/catalogue_fixture.hpp"
#include "support/sample_site.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

std::string g_site_url;

class SampleSite : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = serve_sample_site(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site");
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
