#pragma once
// The sample web site that the sample packages read (engine/samples/site), served on loopback:
// every file under its own path, and each page also without ".html" (index.html as "/").

#include <filesystem>
#include <memory>

#include "support/http_test_server.hpp"

namespace rh::test {

std::unique_ptr<HttpTestServer> serve_sample_site(const std::filesystem::path& site_root);

}  // namespace rh::test
