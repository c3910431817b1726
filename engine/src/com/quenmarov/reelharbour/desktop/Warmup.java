package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.ObjectMapper;
import org.jsoup.Jsoup;
import org.jsoup.select.QueryParser;

import java.util.List;

/**
 * Loads and runs the library code that package loading and the first requests need, on
 * threads of their own, so it happens alongside the engine's other start-up work instead of
 * one piece after another on the loading thread. Nothing here is needed for correctness: a
 * warm-up that fails leaves the real work to load the same classes itself.
 *
 * <p>The threads are plain subclasses rather than lambdas: the first lambda of a program costs
 * the set-up of the JDK's lambda machinery, which would delay the warm-up it is meant to start.
 */
final class Warmup extends Thread {
    private enum Work { MAPPER, JSON, SELECTORS, REQUESTS }

    private final Work work;
    private final SafeHttp http; // REQUESTS only

    private Warmup(Work work, SafeHttp http) {
        super("warm-up " + work.name().toLowerCase(java.util.Locale.ROOT));
        this.work = work;
        this.http = http;
        setDaemon(true);
    }

    /**
     * At start-up: Jackson's object mapper, which providers written in Java commonly build as
     * they start (the longest, so first); Jackson's streaming layer and tree nodes (manifests and
     * replies); jsoup's selector parser (descriptors).
     */
    static void startLibraries() {
        new Warmup(Work.MAPPER, null).start();
        new Warmup(Work.JSON, null).start();
        new Warmup(Work.SELECTORS, null).start();
    }

    /**
     * Once the packages have loaded: the outbound HTTP client (its TLS set-up reads the
     * certificate store) and jsoup's HTML parser, so the first provider request does not wait
     * for them.
     */
    static void startRequests(SafeHttp http) {
        new Warmup(Work.REQUESTS, http).start();
    }

    @Override
    public void run() {
        try {
            switch (work) {
                case MAPPER -> new ObjectMapper().readTree("{\"a\":[1,\"b\"]}");
                case JSON -> json();
                case SELECTORS -> {
                    for (String css : List.of("ul.results li.title", "a.name", "div.card > a[href]", "img:not(.x)", "h1, .y")) {
                        QueryParser.parse(css);
                    }
                }
                case REQUESTS -> {
                    http.prepare();
                    Jsoup.parse("<ul><li class=a><a href=/x>&amp;</a></li></ul>", "http://127.0.0.1/").select("li.a a[href]");
                }
            }
        } catch (Exception | LinkageError ignored) {
            // The real use meets the same failure and reports it.
        }
    }

    private static void json() throws Exception {
        Json.readOneValue(Json.LENIENT,
                "{\"name\":\"w\",\"version\":1,\"tvTypes\":[\"Movie\"],\"scraper\":{\"x\":null,\"y\":1.5,\"z\":true}}");
        Json.readOneValue("{\"query\":\"w\",\"page\":1}");
        RecordWriter.toJson(null, new RecordWriter.Body() {
            @Override
            public void write(RecordWriter writer) throws java.io.IOException {
                writer.providers(List.of(
                        new LoadedProvider("w", "http://127.0.0.1", List.of("Movie"), true, "en", null, "w.rh3")));
            }
        });
    }
}
