// The sample web site that the sample packages read (engine/samples/site), served on loopback
// for the whole test program. REELHARBOUR_SAMPLE_SITE_URL points at it, set before any test
// starts, so every engine a test starts inherits it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/sample_site.hpp"

namespace rh::test {
namespace {

namespace fs = std::filesystem;

class SampleSiteEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = serve_sample_site(fs::path(RH_SOURCE_DIR) / "engine" / "samples" / "site");
    ::setenv("REELHARBOUR_SAMPLE_SITE_URL", server_->url("").c_str(), 1);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<HttpTestServer> server_;
};
[[maybe_unused]] ::testing::Environment* const g_site = ::testing::AddGlobalTestEnvironment(new SampleSiteEnvironment);

}  // namespace
}  // namespace rh::test
