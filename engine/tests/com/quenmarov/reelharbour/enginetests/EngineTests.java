package com.quenmarov.reelharbour.enginetests;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.stream.Stream;

/**
 * Tests of the extension engine through its HTTP interface: the real engine.jar started as the
 * back end starts it, a temporary plugins folder with the sample packages and test packages,
 * and the sample web site served on 127.0.0.1.
 */
public final class EngineTests {
    static final List<String> PROVIDER_KEYS = List.of("name", "main_url", "supported_types", "has_main_page", "lang");
    static final List<String> SEARCH_KEYS = List.of("name", "url", "api_name", "tv_type", "poster_url", "year",
            "score", "dub_status", "latest_episode", "quality", "season", "episode");
    static final List<String> SHELF_KEYS = List.of("name", "list", "is_horizontal");
    static final List<String> LOAD_KEYS = List.of("name", "url", "api_name", "tv_type", "poster_url",
            "background_poster_url", "plot", "year", "duration_minutes", "tags", "cast", "episodes",
            "recommendations", "trailers", "sync_ids", "score", "content_rating", "coming_soon", "season_names",
            "next_airing", "show_status", "synonyms", "eng_name", "jap_name");
    static final List<String> EPISODE_KEYS = List.of("name", "season", "episode", "data", "poster_url", "rating",
            "description", "release_date", "dub_status");
    static final List<String> ACTOR_KEYS = List.of("name", "role", "image");
    static final List<String> LINK_KEYS = List.of("source", "name", "url", "referer", "quality", "is_m3u8", "is_dash",
            "headers");

    private static final ObjectMapper JSON = new ObjectMapper();

    private final Check check = new Check();
    private final EngineProcess.Config config;
    private FixtureSite site;
    private EngineProcess engine;
    private Path plugins;

    private EngineTests(EngineProcess.Config config) {
        this.config = config;
    }

    public static void main(String[] args) throws Exception {
        EngineTests tests = new EngineTests(parse(args));
        int failed;
        try {
            failed = tests.run();
        } catch (Throwable unexpected) {
            unexpected.printStackTrace(System.out);
            System.out.println(tests.check.summary().replaceFirst(", \\d+ failed", ", " + (tests.check.failed() + 1) + " failed"));
            System.exit(1);
            return;
        }
        System.exit(failed == 0 ? 0 : 1);
    }

    private static EngineProcess.Config parse(String[] args) {
        Map<String, String> options = new LinkedHashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2) options.put(args[i], args[i + 1]);
        return new EngineProcess.Config(options.get("--java"), Path.of(options.get("--engine-jar")),
                Path.of(options.get("--stubs-jar")), Path.of(options.get("--samples")), Path.of(options.get("--site")));
    }

    private int run() throws Exception {
        commandLine();
        plugins = Files.createTempDirectory("engine-tests-plugins-");
        try (FixtureSite fixture = new FixtureSite(config.site())) {
            site = fixture;
            fillPluginsFolder();
            try (EngineProcess started = EngineProcess.start(config, plugins, site.url())) {
                engine = started;
                int before = check.failed();
                whileLoading();
                site.openGate();
                afterLoading();
                brokenPackagesSkipped();
                guard();
                routing();
                badRequestBodies();
                scrapingProvider();
                everyProvider();
                failingProviders();
                reload();
                compressedPackages();
                if (check.failed() > before) System.out.println("--- engine output ---\n" + engine.output());
            }
            zstandardWithoutItsLibrary();
        } finally {
            deleteTree(plugins);
        }
        System.out.println(check.summary());
        return check.failed();
    }

    /** Bad command lines end the program with status 2 and a message, before any server starts. */
    private void commandLine() throws Exception {
        List<List<String>> bad = List.of(
                List.of("--port", "1"),
                List.of("--server", "--bogus"),
                List.of("--server", "--port", "70000"),
                List.of("--server", "--port"),
                List.of("--server", "--plugins-dir", ""));
        for (List<String> arguments : bad) {
            Process process = new ProcessBuilder(EngineProcess.command(config, arguments)).redirectErrorStream(true).start();
            boolean ended = process.waitFor(60, TimeUnit.SECONDS);
            String output = new String(process.getInputStream().readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
            if (!ended) process.destroyForcibly();
            check.that("command line " + arguments + " is refused with status 2", ended && process.exitValue() == 2, output);
            check.that("command line " + arguments + " prints the usage", output.contains("usage:"), output);
        }
    }

    private void fillPluginsFolder() throws IOException {
        Files.copy(config.samples().resolve("sample-site.rh3"), plugins.resolve("sample-site.rh3"));
        Packages.serviceProvider(plugins.resolve("gated.rh3"), "GatedProvider", "{\"name\": \"Gated\", \"version\": 2}");
        // No manifest: the provider is named after the file, "_" read as a space.
        Packages.serviceProvider(plugins.resolve("the_thrower.jar"), "ThrowingProvider", null);
        Packages.serviceProvider(plugins.resolve("init-fails.rh3"), "FailingInitProvider", "{\"name\": \"Init Fails\"}");
        Files.writeString(plugins.resolve("garbage.rh3"), "this is not a zip archive");
        Map<String, byte[]> missingClass = new LinkedHashMap<>();
        missingClass.put("plugin.json", Packages.utf8("{\"name\": \"Missing Class\"}"));
        missingClass.put(Packages.SERVICE_ENTRY, Packages.utf8("com.example.DoesNotExist\n"));
        Packages.write(plugins.resolve("missing-class.rh3"), missingClass);
        Packages.write(plugins.resolve("no-provider.jar"), Map.of("plugin.json", Packages.utf8("{\"name\": \"Nothing\"}")));
        Packages.write(plugins.resolve("bad-descriptor.rh3"), Map.of("plugin.json", Packages.utf8(
                "{\"name\": \"Bad\", \"scraper\": {\"mainUrl\": \"http://127.0.0.1:1\", \"search\": "
                        + "{\"url\": \"{mainUrl}/s?q={query}\", \"items\": \"li[\"}, \"load\": {}, \"links\": {\"items\": \"a\"}}}")));
        // A second package with a name already taken: its provider is skipped.
        Files.copy(config.samples().resolve("sample-site.rh3"), plugins.resolve("zz-copy.rh3"));
        // Not packages: wrong extension case, no extension, a folder.
        Files.copy(config.samples().resolve("sample-site.rh3"), plugins.resolve("UPPER.RH3"));
        Files.copy(config.samples().resolve("sample-site.rh3"), plugins.resolve(".rh3"));
        Files.createDirectory(plugins.resolve("folder.rh3"));
    }

    /** While a package is still loading the server answers, with an empty provider list. */
    private void whileLoading() throws Exception {
        check.that("the gated provider is loading", engine.waitForLine("Loading packages", 30_000) != null, engine.output());
        waitFor(() -> site.requests.contains("/gate"), "the gated provider asked for the gate");
        RawHttp.Reply health = get("/health");
        check.equal("health while loading", 200, health.status());
        RawHttp.Reply providers = get("/providers");
        check.equal("providers status while loading", 200, providers.status());
        check.equal("providers while loading", "[]", providers.body());
    }

    private void afterLoading() throws Exception {
        waitFor(() -> get("/providers").body().length() > 2, "providers appear once the packages have loaded");
        RawHttp.Reply reply = get("/providers");
        check.that("providers reply is JSON", reply.headers().getOrDefault("content-type", "").startsWith("application/json"),
                reply.headers());
        JsonNode providers = JSON.readTree(reply.body());
        check.equal("provider names in file-name order", List.of("Gated", "Sample Site", "the thrower"),
                names(providers));
        for (JsonNode provider : providers) {
            check.equal("keys of provider " + provider.path("name"), PROVIDER_KEYS, keys(provider));
        }
        JsonNode sample = providers.get(1);
        check.equal("sample main_url", site.url(), sample.path("main_url").asText());
        check.equal("sample supported_types", "[\"Movie\",\"TvSeries\"]", sample.path("supported_types").toString());
        check.that("sample has_main_page", sample.path("has_main_page").isBoolean() && sample.path("has_main_page").asBoolean());
        check.equal("sample lang", "en", sample.path("lang").asText());
        check.that("gated has no main page", !providers.get(0).path("has_main_page").asBoolean());
        check.equal("gated lang defaults to en", "en", providers.get(0).path("lang").asText());
    }

    private void brokenPackagesSkipped() {
        for (String file : List.of("garbage.rh3", "missing-class.rh3", "no-provider.jar", "bad-descriptor.rh3",
                "init-fails.rh3")) {
            check.that("broken package " + file + " is skipped with a log line", engine.printed("Skipped package " + file));
        }
        check.that("a provider name taken by an earlier package is skipped",
                engine.printed("Skipped provider 'Sample Site' of zz-copy.rh3"));
        check.that("the missing class is named", engine.printed("com.example.DoesNotExist"));
        check.that("the descriptor error is named", engine.printed("invalid selector"));
        check.that("the init failure is named", engine.printed("cannot start"));
        for (String file : List.of("UPPER.RH3", "folder.rh3")) {
            check.that(file + " is not a package", !engine.printed(file));
        }
        check.that(".rh3 alone is not a package", !engine.printed(" .rh3"));
    }

    /** Only requests addressed to the engine itself, and never from a web page, are served. */
    private void guard() throws Exception {
        int port = engine.port();
        record Case(String what, Map<String, String> headers, int status) {
        }
        List<Case> cases = List.of(
                new Case("Host 127.0.0.1:port", Map.of("Host", "127.0.0.1:" + port), 200),
                new Case("Host localhost:port", Map.of("Host", "localhost:" + port), 200),
                new Case("Host LOCALHOST:port", Map.of("Host", "LOCALHOST:" + port), 200),
                new Case("foreign Host", Map.of("Host", "evil.example:" + port), 403),
                new Case("Host without port", Map.of("Host", "127.0.0.1"), 403),
                new Case("Host with another port", Map.of("Host", "127.0.0.1:" + (port == 1 ? 2 : port - 1)), 403),
                new Case("own Origin", Map.of("Host", "127.0.0.1:" + port, "Origin", "http://127.0.0.1:" + port), 403),
                new Case("null Origin", Map.of("Host", "127.0.0.1:" + port, "Origin", "null"), 403),
                new Case("foreign Origin", Map.of("Host", "localhost:" + port, "Origin", "https://evil.example"), 403),
                new Case("no Host", Map.of(), 403));
        for (Case c : cases) {
            for (String path : List.of("/health", "/providers")) {
                RawHttp.Reply reply = RawHttp.send(port, "GET", path, c.headers(), null);
                check.equal(c.what() + " on " + path, c.status(), reply.status());
            }
        }
        RawHttp.Reply refused = RawHttp.send(port, "POST", "/search",
                Map.of("Host", "evil.example:" + port), "{\"query\":\"moon\"}");
        check.equal("a refused search does not reach the provider", 403, refused.status());
    }

    private void routing() throws Exception {
        check.equal("unknown path", 404, get("/nope").status());
        check.equal("GET /search", 405, get("/search").status());
        check.equal("POST /health", 405, post("/health", null).status());
        check.equal("GET /reload", 405, get("/reload").status());
    }

    private void badRequestBodies() throws Exception {
        record Case(String path, String body) {
        }
        List<Case> cases = List.of(
                new Case("/search", "not json"),
                new Case("/search", "[\"moon\"]"),
                new Case("/search", "{}"),
                new Case("/search", "{\"query\": 5}"),
                new Case("/search", "{\"query\": \"a\", \"query\": \"b\"}"),
                new Case("/search", "{\"query\": \"a\"} {}"),
                new Case("/search", "{\"query\": \"a\", \"provider\": 7}"),
                new Case("/main_page", "{\"page\": \"1\"}"),
                new Case("/main_page", "{\"page\": 1.0}"),
                new Case("/main_page", "{\"page\": 2147483648}"),
                new Case("/main_page", "{}"),
                new Case("/load", "{\"provider\": \"Sample Site\"}"),
                new Case("/load", "{\"url\": \"http://127.0.0.1/\"}"),
                new Case("/load_links", "{\"provider\": \"Sample Site\", \"data\": null}"));
        for (Case c : cases) {
            RawHttp.Reply reply = post(c.path(), c.body());
            check.equal("bad body " + c.body() + " on " + c.path(), 400, reply.status());
            check.that("bad body " + c.body() + " is explained", !reply.body().isBlank()
                    && reply.headers().getOrDefault("content-type", "").startsWith("text/plain"), reply.body());
        }
    }

    private void scrapingProvider() throws Exception {
        String base = site.url();
        // Search: the query reaches the site percent-encoded; items without a name are left out.
        RawHttp.Reply reply = post("/search", "{\"provider\":\"Sample Site\",\"query\":\"moon & harbour/ü\"}");
        check.equal("search status", 200, reply.status());
        check.that("the query reached the site", site.requests.contains("/search?q=moon & harbour/ü"), site.requests);
        JsonNode results = JSON.readTree(reply.body());
        check.equal("search result count", 2, results.size());
        for (JsonNode item : results) check.equal("search item keys", SEARCH_KEYS, keys(item));
        JsonNode first = results.get(0);
        check.equal("search name", "Moonlit Harbour", first.path("name").asText());
        check.equal("search url is absolute", base + "/title/moonlit-harbour", first.path("url").asText());
        check.equal("search api_name", "Sample Site", first.path("api_name").asText());
        check.equal("search tv_type", "TvSeries", first.path("tv_type").asText());
        check.equal("search poster", base + "/img/moonlit.jpg", first.path("poster_url").asText());
        check.that("search year is an integer", first.path("year").isInt() && first.path("year").asInt() == 2019, first.path("year"));
        check.that("absent optionals are null", first.path("score").isNull() && first.path("dub_status").isNull()
                && first.path("quality").isNull() && first.path("episode").isNull(), first);
        check.that("integers are written without a fraction", reply.body().contains("\"year\":2019,"), reply.body());
        check.equal("entity decoded", "Paper Lanterns & Ink", results.get(1).path("name").asText());

        // Main page: shelves in order; a shelf without a page number has a first page only.
        reply = post("/main_page", "{\"page\":1,\"provider\":\"Sample Site\"}");
        check.equal("main page status", 200, reply.status());
        JsonNode shelves = JSON.readTree(reply.body());
        check.equal("shelf names", List.of("Latest", "Popular"), names(shelves));
        for (JsonNode shelf : shelves) {
            check.equal("shelf keys", SHELF_KEYS, keys(shelf));
            for (JsonNode item : shelf.path("list")) check.equal("shelf item keys", SEARCH_KEYS, keys(item));
        }
        check.that("Latest is horizontal", shelves.get(0).path("is_horizontal").asBoolean());
        check.that("Popular is not horizontal", !shelves.get(1).path("is_horizontal").asBoolean(true));
        check.equal("Latest item count", 2, shelves.get(0).path("list").size());
        reply = post("/main_page", "{\"page\":2,\"provider\":\"Sample Site\"}");
        check.equal("page 2 shelves", List.of("Latest"), names(JSON.readTree(reply.body())));
        check.that("the page number reached the site", site.requests.contains("/latest?page=2"), site.requests);

        // Title details.
        reply = post("/load", "{\"provider\":\"Sample Site\",\"url\":\"" + base + "/title/moonlit-harbour\"}");
        check.equal("load status", 200, reply.status());
        JsonNode title = JSON.readTree(reply.body());
        check.equal("load keys", LOAD_KEYS, keys(title));
        check.equal("load name", "Moonlit Harbour", title.path("name").asText());
        check.equal("load url is the requested one", base + "/title/moonlit-harbour", title.path("url").asText());
        check.equal("load tags", "[\"Drama\",\"Mystery\"]", title.path("tags").toString());
        check.that("load score is a float", title.path("score").isDouble() && title.path("score").asDouble() == 8.5, title.path("score"));
        check.that("required lists present", title.path("cast").isArray() && title.path("trailers").isArray()
                && title.path("sync_ids").isObject(), title);
        check.that("three-state optionals are null", title.path("coming_soon").isNull()
                && title.path("season_names").isNull() && title.path("synonyms").isNull()
                && title.path("next_airing").isNull(), title);
        JsonNode episodes = title.path("episodes");
        check.equal("episode count", 2, episodes.size());
        for (JsonNode episode : episodes) check.equal("episode keys", EPISODE_KEYS, keys(episode));
        check.that("episode numbers are integers", episodes.get(1).path("episode").isInt()
                && episodes.get(1).path("episode").asInt() == 2 && episodes.get(1).path("season").asInt() == 1, episodes);
        check.equal("episode data is absolute", base + "/watch/moonlit-harbour/1", episodes.get(0).path("data").asText());
        JsonNode recommendations = title.path("recommendations");
        check.that("one recommendation with all keys", recommendations.size() == 1
                && keys(recommendations.get(0)).equals(SEARCH_KEYS), recommendations);

        reply = post("/load", "{\"provider\":\"Sample Site\",\"url\":\"" + base + "/title/paper-lanterns\"}");
        JsonNode film = JSON.readTree(reply.body());
        check.that("text outside ASCII survives", film.path("plot").asText().contains("«ñ», 漢字 and 🎐"), film.path("plot"));
        check.equal("an episode without a number is numbered by position", 1, film.path("episodes").get(0).path("episode").asInt());
        check.that("an episode without a season has a null season", film.path("episodes").get(0).path("season").isNull());

        // Stream links.
        String data = base + "/watch/moonlit-harbour/1";
        reply = post("/load_links", "{\"data\":\"" + data + "\",\"provider\":\"Sample Site\"}");
        check.equal("links status", 200, reply.status());
        JsonNode links = JSON.readTree(reply.body());
        check.equal("link count", 2, links.size());
        for (JsonNode link : links) check.equal("link keys", LINK_KEYS, keys(link));
        check.equal("HLS link url", base + "/stream/moonlit-1/master.m3u8", links.get(0).path("url").asText());
        check.equal("HLS link quality", "Quality1080p", links.get(0).path("quality").asText());
        check.that("HLS link is m3u8 and not dash", links.get(0).path("is_m3u8").asBoolean()
                && !links.get(0).path("is_dash").asBoolean(true), links.get(0));
        check.equal("link referer defaults to the page", data, links.get(0).path("referer").asText());
        check.equal("link headers", "{}", links.get(0).path("headers").toString());
        check.equal("MP4 link quality", "Quality720p", links.get(1).path("quality").asText());
        check.that("MP4 link is not m3u8", !links.get(1).path("is_m3u8").asBoolean(true));
        reply = post("/load_links", "{\"data\":\"" + base + "/watch/paper-lanterns/1\",\"provider\":\"Sample Site\"}");
        JsonNode dash = JSON.readTree(reply.body()).get(0);
        check.that("DASH link", dash.path("is_dash").asBoolean() && dash.path("quality").asText().equals("Quality4K"), dash);
    }

    /** Without a provider name, search and main page ask every provider; failing ones are left out. */
    private void everyProvider() throws Exception {
        RawHttp.Reply reply = post("/search", "{\"query\":\"moon\"}");
        check.equal("search everywhere status", 200, reply.status());
        JsonNode results = JSON.readTree(reply.body());
        List<String> apis = new ArrayList<>();
        for (JsonNode item : results) apis.add(item.path("api_name").asText());
        check.equal("results grouped in provider order", List.of("Gated", "Sample Site", "Sample Site"), apis);
        check.equal("a null api_name is the provider's name", "Gated", results.get(0).path("api_name").asText());
        check.that("the failing provider is logged", waitForOutput("Left out the thrower from search"));

        reply = post("/main_page", "{\"page\":1}");
        check.equal("main page everywhere status", 200, reply.status());
        check.equal("main page everywhere shelves", List.of("Latest", "Popular"), names(JSON.readTree(reply.body())));
    }

    /** A provider failure is answered with a non-2xx status and the failure's message as text. */
    private void failingProviders() throws Exception {
        String base = site.url();
        record Case(String what, String path, String body, int status, String message) {
        }
        List<Case> cases = List.of(
                new Case("unknown provider", "/search", "{\"provider\":\"Nope\",\"query\":\"x\"}", 404, "Provider not found: Nope"),
                new Case("provider names are exact", "/load", "{\"provider\":\"sample site\",\"url\":\"x\"}", 404,
                        "Provider not found: sample site"),
                new Case("search throws", "/search", "{\"provider\":\"the thrower\",\"query\":\"x\"}", 500, "search exploded"),
                new Case("main page throws", "/main_page", "{\"page\":1,\"provider\":\"the thrower\"}", 500, "no shelves today"),
                new Case("null links", "/load_links", "{\"data\":\"x\",\"provider\":\"the thrower\"}", 500, "Provider returned no link list"),
                new Case("file URL refused", "/load", "{\"provider\":\"the thrower\",\"url\":\"file:///etc/passwd\"}", 500,
                        "Refused to fetch non-http(s) URL: file:///etc/passwd"),
                new Case("jar URL refused", "/load", "{\"provider\":\"the thrower\",\"url\":\"jar:file:///x.jar!/a\"}", 500,
                        "Refused to fetch non-http(s) URL"),
                new Case("ftp URL refused", "/load", "{\"provider\":\"Sample Site\",\"url\":\"ftp://127.0.0.1/x\"}", 500,
                        "Refused to fetch non-http(s) URL: ftp://127.0.0.1/x"),
                new Case("scraper refuses file URL", "/load_links", "{\"provider\":\"Sample Site\",\"data\":\"file:///etc/hosts\"}",
                        500, "Refused to fetch non-http(s) URL: file:///etc/hosts"),
                new Case("site error", "/load", "{\"provider\":\"Sample Site\",\"url\":\"" + base + "/fail\"}", 500,
                        "HTTP 500 from " + base + "/fail"),
                new Case("nothing listening", "/load", "{\"provider\":\"Sample Site\",\"url\":\"http://127.0.0.1:1/x\"}",
                        500, "Cannot connect to 127.0.0.1:1"),
                new Case("body over the cap", "/load", "{\"provider\":\"Sample Site\",\"url\":\"" + base + "/huge\"}", 500,
                        "Body of " + base + "/huge exceeds 16 MiB"),
                new Case("page without a title", "/load", "{\"provider\":\"Sample Site\",\"url\":\"" + base + "/\"}", 500,
                        "No title name found on " + base + "/"));
        for (Case c : cases) {
            RawHttp.Reply reply = post(c.path(), c.body());
            check.equal(c.what() + ": status", c.status(), reply.status());
            check.that(c.what() + ": message", reply.body().contains(c.message()), reply.body());
            check.that(c.what() + ": plain text", reply.headers().getOrDefault("content-type", "").startsWith("text/plain"),
                    reply.headers());
        }
        check.equal("the engine still answers after failures", 200, get("/health").status());
    }

    /** /reload reads the folder again and swaps the whole provider set in at once. */
    private void reload() throws Exception {
        Files.copy(config.samples().resolve("sample-java.rh3"), plugins.resolve("sample-java.rh3"));
        RawHttp.Reply reply = post("/reload", null);
        check.equal("reload status", 200, reply.status());
        List<String> expected = List.of("Gated", "Sample Java", "Sample Site", "the thrower");
        check.equal("providers after adding a package", expected, names(JSON.readTree(get("/providers").body())));

        String base = site.url();
        reply = post("/search", "{\"provider\":\"Sample Java\",\"query\":\"moon\"}");
        JsonNode results = JSON.readTree(reply.body());
        check.that("java provider search", reply.status() == 200 && results.size() == 2, reply.body());
        check.that("java provider names itself after its package", results.size() > 0
                && results.get(0).path("api_name").asText().equals("Sample Java"), reply.body());
        check.equal("java provider keys", SEARCH_KEYS, results.size() > 0 ? keys(results.get(0)) : List.of());
        check.that("java provider score is a float", results.size() > 0 && results.get(0).path("score").isDouble(), reply.body());
        reply = post("/load", "{\"provider\":\"Sample Java\",\"url\":\"" + base + "/api/title/moonlit-harbour.json\"}");
        JsonNode title = JSON.readTree(reply.body());
        check.equal("java load keys", LOAD_KEYS, keys(title));
        check.equal("java load cast keys", ACTOR_KEYS, title.path("cast").size() > 0 ? keys(title.path("cast").get(0)) : List.of());
        check.equal("java load sync ids", "{\"imdb\":\"tt0000001\"}", title.path("sync_ids").toString());
        check.that("java load coming_soon false", title.path("coming_soon").isBoolean() && !title.path("coming_soon").asBoolean(true));
        String data = title.path("episodes").path(0).path("data").asText();
        reply = post("/load_links", JSON.writeValueAsString(Map.of("provider", "Sample Java", "data", data)));
        JsonNode links = JSON.readTree(reply.body());
        check.that("java links", reply.status() == 200 && links.size() == 1
                && links.get(0).path("headers").toString().equals("{\"X-Sample\":\"1\"}"), reply.body());
        reply = post("/load_links", "{\"provider\":\"Sample Java\",\"data\":\"bogus\"}");
        check.equal("java provider exception status", 500, reply.status());
        check.equal("java provider exception message", "Not an episode of Sample Java: bogus", reply.body());
        reply = post("/main_page", "{\"page\":1,\"provider\":\"Sample Java\"}");
        check.equal("java main page", List.of("Featured"), names(JSON.readTree(reply.body())));

        // While reloads run, every provider list read is a whole set, never a part of one.
        AtomicBoolean stop = new AtomicBoolean();
        List<String> partial = new java.util.concurrent.CopyOnWriteArrayList<>();
        Thread poller = new Thread(() -> {
            while (!stop.get()) {
                try {
                    List<String> seen = names(JSON.readTree(get("/providers").body()));
                    if (!seen.equals(expected)) partial.add(seen.toString());
                } catch (Exception e) {
                    partial.add(e.toString());
                }
            }
        });
        poller.start();
        for (int i = 0; i < 5; i++) check.equal("repeated reload", 200, post("/reload", null).status());
        stop.set(true);
        poller.join(60_000);
        check.that("provider lists seen during reloads are whole", partial.isEmpty(), partial);

        // Removing a package takes its provider away; requests to it then fail.
        Files.delete(plugins.resolve("sample-java.rh3"));
        check.equal("reload after removal", 200, post("/reload", null).status());
        check.equal("providers after removal", List.of("Gated", "Sample Site", "the thrower"),
                names(JSON.readTree(get("/providers").body())));
        check.equal("removed provider is gone", 404,
                post("/search", "{\"provider\":\"Sample Java\",\"query\":\"moon\"}").status());
        check.equal("remaining providers still work", 200,
                post("/search", "{\"provider\":\"Sample Site\",\"query\":\"moon\"}").status());
    }

    /**
     * Packages whose entries (manifest, classes, service registration) are compressed with the
     * ZIP methods beyond stored and deflate load like any other; a damaged entry or a method the
     * engine cannot decode skips its package with the reason.
     */
    private void compressedPackages() throws Exception {
        List<String> files = new ArrayList<>();
        List<String> expected = new ArrayList<>();
        for (CompressedPackages.Method method : CompressedPackages.METHODS) {
            if (method.sevenZip() != null && !CompressedPackages.have7z()) {
                System.out.println("SKIPPED: " + method.label() + " packages: 7z (p7zip-full) is not installed");
                continue;
            }
            String file = "packed-" + method.label() + ".rh3";
            CompressedPackages.write(plugins.resolve(file), method, CompressedPackages.providerEntries("GatedProvider",
                    "{\"name\": \"Packed " + method.label() + "\"}"));
            files.add(file);
            expected.add("Packed " + method.label());
        }
        files.add("packed-bad-crc.rh3");
        CompressedPackages.writeRaw(plugins.resolve("packed-bad-crc.rh3"), 95, CompressedPackages::xz,
                CompressedPackages.providerEntries("GatedProvider", "{\"name\": \"Bad CRC\"}"), true);
        files.add("packed-ppmd.rh3");
        CompressedPackages.writeRaw(plugins.resolve("packed-ppmd.rh3"), 98, data -> data,
                CompressedPackages.providerEntries("GatedProvider", "{\"name\": \"PPMd\"}"), false);

        check.equal("reload with compressed packages", 200, post("/reload", null).status());
        List<String> listed = names(JSON.readTree(get("/providers").body()));
        for (String name : expected) {
            check.that(name + " is listed", listed.contains(name), listed);
            RawHttp.Reply reply = post("/search", JSON.writeValueAsString(Map.of("provider", name, "query", "q")));
            check.that(name + " answers from its decompressed class", reply.status() == 200
                    && reply.body().contains("Gate: q"), reply.status() + " " + reply.body());
        }
        check.that("a damaged entry skips its package", waitForOutput("Skipped package packed-bad-crc.rh3")
                && engine.printed("CRC does not match"));
        check.that("an unknown method skips its package, naming the method",
                waitForOutput("Skipped package packed-ppmd.rh3") && engine.printed("compression method 98 is not supported"));
        check.that("skipped compressed packages are not listed", !listed.contains("Bad CRC") && !listed.contains("PPMd")
                && !listed.contains("packed-ppmd"), listed);

        for (String file : files) Files.delete(plugins.resolve(file));
        check.equal("providers after removing the compressed packages", List.of("Gated", "Sample Site", "the thrower"),
                names(JSON.readTree(post("/reload", null).body())));
    }

    /**
     * Zstandard needs zstd-jni's native library from the system: without it a Zstandard package
     * is skipped with the reason, and the other packages still load.
     */
    private void zstandardWithoutItsLibrary() throws Exception {
        Path folder = Files.createTempDirectory("engine-tests-zstd-");
        Path noLibraries = Files.createTempDirectory("engine-tests-no-libraries-");
        try {
            CompressedPackages.Method zstd = CompressedPackages.METHODS.stream()
                    .filter(m -> m.label().equals("zstd")).findFirst().orElseThrow();
            CompressedPackages.write(folder.resolve("zstd.rh3"), zstd,
                    CompressedPackages.providerEntries("GatedProvider", "{\"name\": \"Packed zstd\"}"));
            Files.copy(config.samples().resolve("sample-site.rh3"), folder.resolve("sample-site.rh3"));
            try (EngineProcess started = EngineProcess.start(config, folder, "http://127.0.0.1:1",
                    List.of("-Djava.library.path=" + noLibraries))) {
                engine = started;
                waitFor(() -> get("/providers").body().length() > 2, "the other packages load without zstd-jni");
                check.equal("only the other package is listed", List.of("Sample Site"),
                        names(JSON.readTree(get("/providers").body())));
                check.that("the Zstandard package is skipped with the reason",
                        waitForOutput("Skipped package zstd.rh3") && engine.printed("is not available here"),
                        started.output());
            }
        } finally {
            deleteTree(folder);
            deleteTree(noLibraries);
        }
    }

    private RawHttp.Reply get(String path) throws IOException {
        return RawHttp.plain(engine.port(), "GET", path, null);
    }

    private RawHttp.Reply post(String path, String body) throws IOException {
        return RawHttp.plain(engine.port(), "POST", path, body);
    }

    private interface Condition {
        boolean holds() throws Exception;
    }

    private void waitFor(Condition condition, String what) throws Exception {
        long deadline = System.currentTimeMillis() + 60_000;
        while (System.currentTimeMillis() < deadline) {
            if (condition.holds()) {
                check.that(what, true);
                return;
            }
            Thread.sleep(50);
        }
        check.that(what + " (within 60 s)", false);
    }

    private boolean waitForOutput(String text) throws InterruptedException {
        return engine.waitForLine(text, 30_000) != null;
    }

    static List<String> keys(JsonNode object) {
        List<String> keys = new ArrayList<>();
        object.fieldNames().forEachRemaining(keys::add);
        return keys;
    }

    static List<String> names(JsonNode array) {
        List<String> names = new ArrayList<>();
        for (JsonNode element : array) names.add(element.path("name").asText());
        return names;
    }

    private static void deleteTree(Path root) throws IOException {
        if (root == null || !Files.exists(root)) return;
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) Files.deleteIfExists(path);
        }
    }
}
