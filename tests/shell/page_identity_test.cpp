// What the program serves as its page's identity and policy: the logo and icons among the
// embedded assets, the script hash table of the same build, and the script policy sent with
// the page (in the bridge as in the window).

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/asset_lookup.hpp"
#include "shell/script_policy.hpp"
#include "support/shell_bridge_process.hpp"

namespace rh::test {
namespace {

using shell::embedded_assets;
using shell::find_asset;

// Builds a script source expression for a content security policy: the SHA-256 digest of the
// bytes, base64-encoded and wrapped as 'sha256-…' with single quotes.
std::string sha256_source_expression(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  // g_base64_encode allocates the string, so it is copied into the result before g_free releases
  // it.
  gchar* base64 = g_base64_encode(digest, length);
  std::string expression = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return expression;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Each char goes through unsigned char so that bytes above 127 are not passed to tolower as
  // negative values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

TEST(PageIdentity, ScriptHashTableMatchesEveryScriptByNameIgnoringCase) {
  struct Script {
    std::string name;
    std::string expression;
  };
  std::vector<Script> scripts;
  for (const auto& asset : embedded_assets()) {
    // Each embedded .js asset is hashed on the body find_asset serves and keyed by its file name
    // after the last slash.
    if (!asset.path.ends_with(".js")) continue;
    const auto served = find_asset(embedded_assets(), asset.path);
    ASSERT_TRUE(served);
    scripts.push_back({std::string(asset.path.substr(asset.path.rfind('/') + 1)), sha256_source_expression(served->body)});
  }
  // Sorts by lower-cased name with the exact name as a tiebreak, so names that differ only in case
  // still have a fixed order; script_hashes must list the hashes in this same order.
  std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) {
    return std::pair(lower(a.name), a.name) < std::pair(lower(b.name), b.name);
  });
  std::vector<std::string> want, got;
  for (const auto& s : scripts) want.push_back(s.expression);
  for (std::string_view h : shell::script_hashes()) {
    // 53 characters: 8 for "'sha256-", 44 for the base64 of a 32-byte digest, and 1 for the
    // closing quote.
    EXPECT_EQ(h.size(), 53u) << h;
    got.emplace_back(h);
  }
  EXPECT_EQ(got, want);

  // The page's policy restricts scripts to the program's own and these; nothing else.
  std::string policy = "script-src 'self'";
  // The expected policy is 'self' followed by each hash, space-separated, in table order.
  for (const auto& h : want) policy += " " + h;
  EXPECT_EQ(shell::generated_context().page_policy, policy);
}

TEST(PageIdentity, OnlyThePageCarriesThePolicy) {
  // Asking for "/" with a policy resolves to the page, which takes that policy.
  const auto page = find_asset(embedded_assets(), "/", "script-src 'self'");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_security_policy, "script-src 'self'");
  for (const auto& asset : embedded_assets()) {
    if (asset.mime == "text/html") continue;
    // Every asset that is not HTML comes back with an empty policy even when one is offered.
    EXPECT_EQ(find_asset(embedded_assets(), asset.path, "script-src 'self'")->content_security_policy, "") << asset.path;
  }
}

TEST(PageIdentity, LogoAndIconsAreServedAndLinked) {
  // A build that embeds the fallback page has no logo, so there is nothing to check.
  if (!find_asset(embedded_assets(), "/reelharbour.svg")) GTEST_SKIP() << "this build embeds the fallback page";
  const auto logo = find_asset(embedded_assets(), "/reelharbour.svg");
  const auto icon_svg = find_asset(embedded_assets(), "/icon.svg");
  ASSERT_TRUE(icon_svg);
  EXPECT_EQ(logo->mime, "image/svg+xml");
  EXPECT_EQ(icon_svg->body, logo->body);
  for (const char* colour : {"#4c1d95", "#7c3aed", "#a855f7"}) EXPECT_NE(logo->body.find(colour), std::string::npos);

  const auto page = find_asset(embedded_assets(), "/index.html");
  EXPECT_NE(page->body.find(R"(<link rel="icon" type="image/svg+xml" href="/reelharbour.svg")"), std::string::npos);

  const auto png = find_asset(embedded_assets(), "/icon.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->mime, "image/png");
  // Decodes the PNG through a pixbuf loader, which must accept the bytes and close cleanly; the
  // pixbuf belongs to the loader, so unreffing the loader releases both.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->body.data()), png->body.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 512);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 512);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
  g_object_unref(loader);

  // An icon file with six PNG images of 16 to 256 pixels.
  const auto ico = find_asset(embedded_assets(), "/favicon.ico");
  ASSERT_TRUE(ico);
  const auto& b = ico->body;
  // An icon file starts with a 6-byte header (reserved 0, type 1, image count) followed by one
  // 16-byte entry per image, so six images need at least 102 bytes.
  ASSERT_GE(b.size(), 6u + 6 * 16);
  // The little-endian fields are read byte by byte through unsigned char so that high bytes are
  // not sign-extended.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(b[at])) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 0u);
  EXPECT_EQ(u16(2), 1u);
  ASSERT_EQ(u16(4), 6u);
  std::vector<unsigned> sizes;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const unsigned width = static_cast<unsigned char>(b[entry]);
    // In an icon entry, a width byte of 0 stands for 256 pixels.
    sizes.push_back(width == 0 ? 256 : width);
    // Bytes 12 to 15 of an entry give the image's offset, where the 8-byte PNG signature must
    // begin.
    const std::size_t offset = u32(entry + 12);
    ASSERT_LT(offset + 8, b.size());
    EXPECT_EQ(b.substr(offset, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "image " << i;
  }
  // Sorting makes the check independent of the order the entries are stored in.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
}

TEST(PageIdentity, TheBridgeSendsThePolicyWithThePage) {
  BridgeProcess bridge({program_binary(), "--bridge"});
  HttpRequest page;
  // A default request fetches the page from the program running in bridge mode.
  const HttpReply reply = bridge.send(page);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Security-Policy").value_or(""), shell::generated_context().page_policy);
  HttpRequest logo;
  logo.target = "/favicon.ico";
  // The icon's reply carries no policy header at all, not even an empty one.
  EXPECT_FALSE(bridge.send(logo).header("Content-Security-Policy").has_value());
}

}  // namespace
}  // namespace rh::test
