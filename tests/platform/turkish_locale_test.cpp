// Names that are ASCII by definition (link schemes, GPU vendors) fold the same under every
// locale. Under a Turkish one the C library's tolower leaves "I" as it is, which is what this
// test runs under: the program takes its locale from the environment at start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gl_renderer.hpp"
#include "platform/url_opener.hpp"

namespace rh::platform {
namespace {

namespace fs = std::filesystem;

// Compiles the Turkish UTF-8 locale into a folder of its own (localedef, from the locale
// sources of Debian's locales package) and makes it the process's locale until destroyed.
class TurkishLocale {
 public:
  TurkishLocale() {
    folder_ = fs::temp_directory_path() / ("rh-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    const std::string command = "localedef -i tr_TR -f UTF-8 '" + (folder_ / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;  // localedef warns with a non-zero code; the result decides
    ::setenv("LOCPATH", folder_.c_str(), 1);
    active_ = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
  }
  ~TurkishLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  bool active() const { return active_; }

 private:
  fs::path folder_;
  bool active_ = false;
};

TEST(TurkishLocale, SchemesAndVendorsFoldAsAscii) {
  TurkishLocale turkish;
  ASSERT_TRUE(turkish.active()) << "the tr_TR.UTF-8 locale could not be made";

  EXPECT_TRUE(opener_allows("MAILTO:someone@example.org"));
  EXPECT_TRUE(opener_allows("HTTPS://example.org/"));
  EXPECT_TRUE(opener_allows("TEL:+90"));
  EXPECT_FALSE(opener_allows("FILE:///etc/passwd"));

  EXPECT_EQ(unified_memory_of({"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel", "iris"}), true);
  EXPECT_EQ(unified_memory_of({"INTEL(R) ARC(TM) A770 GRAPHICS (DG2)", "INTEL", "IRIS"}), false);
}

}  // namespace
}  // namespace rh::platform
