package com.quenmarov.reelharbour.samples;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.quenmarov.reelharbour.api.Actor;
import com.quenmarov.reelharbour.api.Episode;
import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.HomePageList;
import com.quenmarov.reelharbour.api.Http;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.ProviderContext;
import com.quenmarov.reelharbour.api.Quality;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.TvType;

import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A provider written against the engine's provider interface. It reads the sample site's JSON
 * API at REELHARBOUR_SAMPLE_SITE_URL (default http://127.0.0.1:8089). Its name is left to the
 * engine, which lists it under its package's name.
 */
public final class SampleJavaProvider implements Provider {
    private static final ObjectMapper JSON = new ObjectMapper();

    private Http http;
    private String mainUrl;

    @Override
    public void init(ProviderContext context) {
        http = context.http();
        String configured = System.getenv("REELHARBOUR_SAMPLE_SITE_URL");
        mainUrl = configured == null || configured.isBlank() ? "http://127.0.0.1:8089" : configured.trim();
        while (mainUrl.endsWith("/")) mainUrl = mainUrl.substring(0, mainUrl.length() - 1);
        context.log("reading " + mainUrl);
    }

    @Override
    public String mainUrl() {
        return mainUrl;
    }

    @Override
    public List<TvType> supportedTypes() {
        return List.of(TvType.TvSeries, TvType.Movie);
    }

    @Override
    public boolean hasMainPage() {
        return true;
    }

    @Override
    public List<SearchResponse> search(String query) throws Exception {
        JsonNode hits = get("/api/search.json?q=" + URLEncoder.encode(query, StandardCharsets.UTF_8));
        List<SearchResponse> results = new ArrayList<>();
        for (JsonNode hit : hits) results.add(listing(hit));
        return results;
    }

    @Override
    public List<HomePageList> mainPage(int page) throws Exception {
        if (page != 1) return List.of();
        List<HomePageList> shelves = new ArrayList<>();
        for (JsonNode shelf : get("/api/home.json")) {
            List<SearchResponse> items = new ArrayList<>();
            for (JsonNode id : shelf.path("titles")) items.add(listing(get("/api/title/" + id.asText() + ".json")));
            shelves.add(new HomePageList(shelf.path("shelf").asText(), items, true));
        }
        return shelves;
    }

    @Override
    public LoadResponse load(String url) throws Exception {
        JsonNode title = JSON.readTree(http.getText(url));
        String id = title.path("id").asText();
        List<Episode> episodes = new ArrayList<>();
        for (JsonNode e : title.path("episodes")) {
            int number = e.path("episode").asInt();
            Integer season = e.path("season").isInt() ? e.path("season").asInt() : null;
            episodes.add(new Episode(e.path("name").asText(null), season, number,
                    mainUrl + "/api/links/" + id + "-" + number + ".json", null, null, null, null, null));
        }
        List<Actor> cast = new ArrayList<>();
        for (JsonNode actor : title.path("cast")) {
            cast.add(new Actor(actor.path("name").asText(), actor.path("role").asText(null), null));
        }
        List<String> tags = new ArrayList<>();
        for (JsonNode tag : title.path("tags")) tags.add(tag.asText());
        Map<String, String> syncIds = new HashMap<>();
        if (title.path("imdb").isTextual()) syncIds.put("imdb", title.path("imdb").asText());
        return LoadResponse.builder(title.path("title").asText(), url, TvType.fromName(title.path("kind").asText()))
                .year(title.path("year").isInt() ? title.path("year").asInt() : null)
                .plot(title.path("plot").asText(null))
                .tags(tags)
                .cast(cast)
                .episodes(episodes)
                .syncIds(syncIds)
                .comingSoon(false)
                .build();
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) throws Exception {
        if (!data.startsWith(mainUrl + "/api/links/")) {
            throw new IllegalArgumentException("Not an episode of Sample Java: " + data);
        }
        List<ExtractorLink> links = new ArrayList<>();
        for (JsonNode link : JSON.readTree(http.getText(data))) {
            Map<String, String> headers = new HashMap<>();
            link.path("headers").fields().forEachRemaining(h -> headers.put(h.getKey(), h.getValue().asText()));
            String url = mainUrl + link.path("url").asText();
            links.add(new ExtractorLink("Sample Java", link.path("label").asText(), url, mainUrl + "/",
                    Quality.fromLabel(link.path("quality").asText()), url.endsWith(".m3u8"), url.endsWith(".mpd"),
                    headers));
        }
        return links;
    }

    private SearchResponse listing(JsonNode hit) {
        String id = hit.path("id").asText();
        return SearchResponse.builder(hit.path("title").asText(), mainUrl + "/api/title/" + id + ".json",
                        TvType.fromName(hit.path("kind").asText()))
                .year(hit.path("year").isInt() ? hit.path("year").asInt() : null)
                .posterUrl(hit.path("poster").isTextual() ? mainUrl + hit.path("poster").asText() : null)
                .score(hit.path("score").isNumber() ? hit.path("score").asDouble() : null)
                .build();
    }

    private JsonNode get(String path) throws Exception {
        return JSON.readTree(http.getText(mainUrl + path));
    }
}
