// Installing packages through the commands, from a loopback server and from files: file
// names, what is refused (and that nothing is written then), and the counts of bulk installs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "extensions/installed_packages.hpp"
#include "extensions/package_fixture.hpp"
#include "extensions/package_install.hpp"
#include "platform/port_owner.hpp"
#include "support/shell_child_process.hpp"

namespace rh::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

json::Value manifest(const std::string& name, const std::string& url,
                     std::optional<std::string> hash = std::nullopt) {
  json::Value m{{"id", "x"},      {"name", name},     {"plugin_url", url}, {"version", 1},
                {"api_version", 1}, {"tv_types", json::Value::array()}, {"authors", json::Value::array()}};
  if (hash) m["file_hash"] = *hash;
  return m;
}

class PackageInstall : public PackagesTest {
 protected:
  void SetUp() override {
    PackagesTest::SetUp();
    server.route("/anime.rh3", respond(200, package));
    server.route("/anime.jar", respond(200, package));
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const auto& p : extensions::list_installed_packages(plugins)) names.push_back(p.name);
    return names;
  }
  std::string package = package_bytes("Anime World", 7);
};

TEST_F(PackageInstall, APackageIsSavedUnderItsNameAndListed) {
  const json::Value saved = app->value_of("install_plugin", {{"manifest", manifest("Anime World", server.url("/anime.rh3"))}});
  EXPECT_EQ(saved, (plugins / "Anime_World.rh3").string());
  EXPECT_EQ(read_file(plugins / "Anime_World.rh3"), package);
  EXPECT_THAT(listed_names(), ElementsAre("Anime World"));
  EXPECT_THAT(folder_names(plugins), ElementsAre("Anime_World.rh3"));
}

// Only a URL whose path ends in lowercase ".jar" keeps the .jar extension. An uppercase ".JAR" and
// a query string after ".jar" both give ".rh3", as the three cases below show.
TEST_F(PackageInstall, TheUrlDecidesBetweenJarAndRh3) {
  // The uppercase path needs its own route so that it downloads the package like the other two
  // cases.
  server.route("/anime.JAR", respond(200, package));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/anime.jar", "A.jar"}, {"/anime.JAR", "B.rh3"}, {"/anime.jar?v=1", "C.rh3"}};
  const std::vector<std::string> names = {"A", "B", "C"};
  // Each case installs under its own name, so no install overwrites an earlier one. Each saved
  // path is checked against the extension the URL should produce.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json::Value saved = app->value_of("install_plugin", {{"manifest", manifest(names[i], server.url(cases[i].first))}});
    EXPECT_EQ(saved, (plugins / cases[i].second).string());
  }
}

// expected_sha256 returns a declared hash in lowercase, or nullopt. It strips surrounding
// whitespace and an optional "sha256:" prefix in either case, and then accepts exactly 64 hex
// digits. For example, "SHA256:" plus the uppercase digest gives the lowercase digest. Other
// kinds, wrong lengths, non-hex characters and a bare prefix all give nullopt.
TEST(PackageHash, OnlySha256FormsAreChecked) {
  const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  std::string upper = digest;
  // The cast to unsigned char keeps std::toupper defined for every byte value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {digest, digest},
      {upper, digest},
      {"sha256:" + digest, digest},
      {"SHA256:" + upper, digest},
      {"  " + digest + "\n", digest},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"d41d8cd98f00b204e9800998ecf8427e", std::nullopt},         // MD5
      {"sha1:da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt},
      {"sha512:" + digest + digest, std::nullopt},
      {digest.substr(1) + "g", std::nullopt},                        // not hex
      {"sha256:" + digest.substr(2), std::nullopt},                  // too short
      {"sha256:", std::nullopt},
  };
  // On a failure the message shows the input, or "(absent)" for nullopt, so the failing case can
  // be told apart.
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(extensions::expected_sha256(given), expected) << given.value_or("(absent)");
  }
}

// The archive's own SHA-256 is uppercased and then given once bare and once with the "sha256:"
// prefix. Both installs must pass the check.
TEST_F(PackageInstall, AMatchingHashInstallsInAnyFormAndOtherFormsAreIgnored) {
  std::string hash = extensions::sha256_hex(package);
  for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(app->invoke("install_plugin", {{"manifest", manifest("Anime World", server.url("/anime.rh3"), hash)}}).ok);
  EXPECT_EQ(read_file(plugins / "Anime_World.rh3"), package);
  EXPECT_TRUE(
      app->invoke("install_plugin", {{"manifest", manifest("Prefixed", server.url("/anime.rh3"), "sha256:" + hash)}}).ok);

  // A hash of another kind does not fail the install; it is logged and not used.
  ::testing::internal::CaptureStdout();
  // A 32-digit hash is not a SHA-256, so expected_sha256 yields nullopt and no check runs. The
  // install succeeds, and the only trace is the line on stdout.
  EXPECT_TRUE(app->invoke("install_plugin",
                          {{"manifest", manifest("Md5", server.url("/anime.rh3"), "d41d8cd98f00b204e9800998ecf8427e")}})
                  .ok);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("File hash of 'Md5' is not a SHA-256 (d41d8cd98f00b204e9800998ecf8427e)"));
  EXPECT_EQ(read_file(plugins / "Md5.rh3"), package);
}

// Each refusal has a label printed when a check fails, the manifest that is given, and a fragment
// the error text must contain.
struct Refusal {
  std::string what;
  json::Value manifest;
  std::string error_part;
};

// Before the refusals, an older package of the same name is put in place. After each refusal the
// folder must still hold only that file with its old bytes. This proves that no partial, temporary
// or renamed file is left behind.
TEST_F(PackageInstall, RefusedDownloadsWriteNothingAndKeepTheOldPackage) {
  server.route("/missing.rh3", respond(404, "<html>Not here</html>", {{"Content-Type", "text/html"}}));
  // This route redirects to a file URL. The download itself rejects the redirect with a protocol
  // error, unlike the direct file URL below, which the command turns away with "only http and
  // https".
  server.route("/to-file.rh3", redirect("file:///etc/hostname"));
  // The body is one byte longer than kPackageBodyCap, so the size limit is hit by the smallest
  // overflow.
  server.route("/huge.rh3", generated(extensions::kPackageBodyCap + 1));
  const std::string url = server.url("/anime.rh3");
  const std::vector<Refusal> refusals = {
      {"404", manifest("Anime World", server.url("/missing.rh3")), "HTTP 404 (Not Found)"},
      {"file URL", manifest("Anime World", "file:///etc/hostname"), "only http and https"},
      {"redirect to file", manifest("Anime World", server.url("/to-file.rh3")), "Protocol \"file\" not supported"},
      {"oversize", manifest("Anime World", server.url("/huge.rh3")), "exceeds"},
      {"hash", manifest("Anime World", url, std::string(64, '0')), "does not match its SHA-256 hash"},
      {"parent", manifest("../Anime World", url), "Invalid plugin name"},
      {"slash", manifest("a/b", url), "Invalid plugin name"},
      {"absolute", manifest("/tmp/evil", url), "Invalid plugin name"},
      {"empty", manifest("", url), "Invalid plugin name"},
      {"dots", manifest("..", url), "Invalid plugin name"},
      {"nul", manifest(std::string("a\0b", 3), url), "Invalid plugin name \"a\\0b\""},
  };
  fs::create_directories(plugins);
  write_file(plugins / "Anime_World.rh3", "old package");
  for (const auto& r : refusals) {
    const std::string error = app->error_of("install_plugin", {{"manifest", r.manifest}});
    EXPECT_THAT(error, HasSubstr(r.error_part)) << r.what;
    EXPECT_THAT(folder_names(plugins), ElementsAre("Anime_World.rh3")) << r.what;
    EXPECT_EQ(read_file(plugins / "Anime_World.rh3"), "old package") << r.what;
  }
  // Nothing is left elsewhere under the home folder either, only the three folders the fixture and
  // the state create.
  EXPECT_THAT(folder_names(home), ElementsAre("data", "empty", "plugins"));

  // A folder that cannot be written to: the system's error.
  fs::remove_all(plugins);
  // Once the plugins folder is removed, install_plugin does not recreate it. The operating
  // system's error text comes back unchanged.
  EXPECT_EQ(app->error_of("install_plugin", {{"manifest", manifest("Anime World", url)}}),
            "No such file or directory (os error 2)");
}

// Each manifest is downloaded and saved on its own. "Second" gets a 404 and "../Third" has an
// invalid name, so both are skipped rather than failing the call. "First" and "Fourth" are saved,
// which gives 2. "Fourth" keeps .jar because its URL ends in ".jar".
TEST_F(PackageInstall, InstallAllCountsWhatWasSavedAndSkipsTheRest) {
  json::Value list = json::Value::array({manifest("First", server.url("/anime.rh3")),
                                         manifest("Second", server.url("/missing.rh3")),
                                         manifest("../Third", server.url("/anime.rh3")),
                                         manifest("Fourth", server.url("/anime.jar"))});
  EXPECT_EQ(app->value_of("install_all_plugins", {{"plugins", list}}), 2);
  EXPECT_THAT(folder_names(plugins), ElementsAre("First.rh3", "Fourth.jar"));
  // An empty list is valid and counts 0.
  EXPECT_EQ(app->value_of("install_all_plugins", {{"plugins", json::Value::array()}}), 0);

  // One unreadable element rejects the whole call before anything is downloaded.
  json::Value bad = json::Value::array({manifest("Fifth", server.url("/anime.rh3")), json::Value{{"name", "x"}}});
  // The element {"name":"x"} lacks the required manifest fields. The whole argument is therefore
  // rejected while it is read, and "Fifth" is never saved even though it comes first.
  EXPECT_THAT(app->error_of("install_all_plugins", {{"plugins", bad}}), HasSubstr("missing field"));
  EXPECT_FALSE(fs::exists(plugins / "Fifth.rh3"));
}

// install_plugin_from_file keeps the source file's own name, space included, unlike URL installs,
// which turn "Anime World" into "Anime_World". It replaces the older file of that name.
TEST_F(PackageInstall, LocalFilesAreCopiedUnderTheirOwnName) {
  const fs::path source = home / "picked";
  fs::create_directories(source);
  write_file(source / "Local Ext.rh3", package);
  fs::create_directories(plugins);
  write_file(plugins / "Local Ext.rh3", "older");

  EXPECT_EQ(app->value_of("install_plugin_from_file", {{"filePath", (source / "Local Ext.rh3").string()}}),
            (plugins / "Local Ext.rh3").string());
  EXPECT_EQ(read_file(plugins / "Local Ext.rh3"), package);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Local Ext.rh3"));
}

// The copy does not check the content. A text file is copied under its name, but the listing,
// which reads package archives, finds nothing in it.
TEST_F(PackageInstall, LocalFileFailuresAndTheFileThatIsAlreadyInPlace) {
  const fs::path source = home / "picked";
  fs::create_directories(source);
  fs::create_directories(plugins);
  write_file(source / "notes.txt", "text");
  EXPECT_EQ(app->value_of("install_plugin_from_file", {{"filePath", (source / "notes.txt").string()}}),
            (plugins / "notes.txt").string());
  EXPECT_THAT(listed_names(), IsEmpty());  // copied, but no package

  EXPECT_EQ(app->error_of("install_plugin_from_file", {{"filePath", "no/such file.rh3"}}),
            "File does not exist: no/such file.rh3");
  // The root and a path ending in ".." have no file name to copy to, so they are refused before
  // any copy.
  EXPECT_EQ(app->error_of("install_plugin_from_file", {{"filePath", "/"}}), "Invalid file path");
  EXPECT_EQ(app->error_of("install_plugin_from_file", {{"filePath", (source / "..").string()}}), "Invalid file path");
  // A directory gets the system's error rather than the not-a-regular-file message used for the
  // FIFO below.
  EXPECT_EQ(app->error_of("install_plugin_from_file", {{"filePath", source.string()}}), "Is a directory (os error 21)");

  // A FIFO would block the copy for ever: refused at once, nothing written.
  const fs::path fifo = source / "pipe.rh3";
  // mkfifo creates the pipe readable and writable by the owner. ASSERT stops the test if the pipe
  // cannot be made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(app->error_of("install_plugin_from_file", {{"filePath", fifo.string()}}),
            "Not a regular file: " + fifo.string());
  EXPECT_FALSE(fs::exists(plugins / "pipe.rh3"));

  // Installing the installed file itself leaves it whole.
  write_file(plugins / "Same.rh3", package);
  // The source is the very file in the plugins folder. Its bytes must survive and no second file
  // may appear.
  EXPECT_EQ(app->value_of("install_plugin_from_file", {{"filePath", (plugins / "Same.rh3").string()}}),
            (plugins / "Same.rh3").string());
  EXPECT_EQ(read_file(plugins / "Same.rh3"), package);
  EXPECT_THAT(folder_names(plugins), ElementsAre("Same.rh3", "notes.txt"));
}

// A TLS server with a self-signed certificate (openssl s_server): repository documents and
// packages are fetched under the same certificate checks, so both are refused.
TEST_F(PackageInstall, RepositoriesAndPackagesCheckServerCertificates) {
  // The test is skipped rather than failed when openssl is missing.
  if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  const fs::path site = home / "tls";
  fs::create_directories(site);
  const std::string key = (home / "key.pem").string();
  const std::string cert = (home / "cert.pem").string();
  ChildProcess make_cert({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                          cert, "-subj", "/CN=127.0.0.1", "-days", "1", "-addext", "subjectAltName=IP:127.0.0.1"},
                         {});
  ASSERT_EQ(make_cert.wait(), 0);
  // s_server -HTTP sends each file as the whole response, status line and headers included.
  write_file(site / "repo.json", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"name\":\"TLS\"}");
  write_file(site / "pkg.rh3", "HTTP/1.0 200 OK\r\n\r\n" + package);
  // free_port chooses the port the TLS server is then told to accept on.
  const std::uint16_t port = free_port();
  // The shell changes into the site folder so that -HTTP serves repo.json and pkg.rh3 by their
  // paths. exec makes openssl replace the shell as the child process.
  ChildProcess tls({"/bin/sh", "-c",
                    "cd '" + site.string() + "' && exec /usr/bin/openssl s_server -quiet -accept 127.0.0.1:" +
                        std::to_string(port) + " -cert '" + cert + "' -key '" + key + "' -HTTP"},
                   {});
  // The test waits until something listens on the port, so the requests below do not fail with a
  // connection error instead of a certificate error.
  ASSERT_TRUE(eventually([&] { return platform::has_listener(port); }));
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  // The repository fetch and the package download must both fail on the certificate.
  EXPECT_THAT(app->error_of("fetch_repository", {{"url", base + "/repo.json"}}), HasSubstr("certificate"));
  EXPECT_THAT(app->error_of("install_plugin", {{"manifest", manifest("Anime World", base + "/pkg.rh3")}}),
              HasSubstr("certificate"));
  // The refused download leaves no file, not even a temporary one.
  EXPECT_THAT(folder_names(plugins), IsEmpty());
}

}  // namespace
}  // namespace rh::test
