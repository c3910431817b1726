package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import com.quenmarov.reelharbour.api.DubStatus;
import com.quenmarov.reelharbour.api.Episode;
import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.FetchResponse;
import com.quenmarov.reelharbour.api.HomePageList;
import com.quenmarov.reelharbour.api.Http;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.Quality;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.TvType;
import org.jsoup.Jsoup;
import org.jsoup.nodes.Document;
import org.jsoup.nodes.Element;

import java.io.IOException;
import java.net.URI;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;

/**
 * A provider described by data alone: the "scraper" object of a package manifest names the
 * site, the page addresses and, with CSS selectors, where each record field stands on a page.
 * The engine fetches the pages and reads them with jsoup. See engine/README.md for the format.
 */
final class ScrapingProvider implements Provider {
    static final Set<String> SEARCH_FIELDS = Set.of("name", "url", "tv_type", "poster_url", "year", "score",
            "dub_status", "latest_episode", "quality", "season", "episode");
    static final Set<String> LOAD_FIELDS = Set.of("name", "tv_type", "poster_url", "background_poster_url",
            "plot", "year", "duration_minutes", "tags", "trailers", "score", "content_rating", "show_status",
            "synonyms", "eng_name", "jap_name");
    static final Set<String> EPISODE_FIELDS = Set.of("name", "season", "episode", "data", "poster_url", "rating",
            "description", "release_date", "dub_status");
    static final Set<String> LINK_FIELDS = Set.of("source", "name", "url", "referer", "quality", "is_m3u8",
            "is_dash");

    private record Shelf(String name, UrlTemplate url, ItemRule items, boolean horizontal) {
    }

    private final String name;
    private final String mainUrl;
    private final String lang;
    private final List<TvType> tvTypes;
    private final TvType defaultType;
    private final Map<String, String> headers;
    private final UrlTemplate searchUrl;
    private final ItemRule searchItems;
    private final List<Shelf> shelves;
    private final Map<String, FieldRule> loadFields;
    private final ItemRule episodeItems; // null: no episode list
    private final ItemRule recommendationItems; // null: none
    private final ItemRule linkItems;
    private final Map<String, String> linkHeaders;
    private final Http http;

    private ScrapingProvider(String name, JsonNode d, Http http) throws IOException {
        this.name = name;
        this.http = http;
        this.mainUrl = chooseMainUrl(d);
        this.lang = optionalText(d, "lang", "en");
        this.tvTypes = new ArrayList<>();
        for (String type : textList(d, "tvTypes")) tvTypes.add(TvType.fromName(type));
        String kind = optionalText(d, "tvType", null);
        this.defaultType = kind != null ? TvType.fromName(kind) : tvTypes.isEmpty() ? TvType.Other : tvTypes.get(0);
        this.headers = textMap(d, "headers");

        JsonNode search = required(d, "search");
        this.searchUrl = UrlTemplate.parse(requiredText(search, "url", "search"), Set.of("mainUrl", "query"));
        this.searchItems = ItemRule.parse("search", search, SEARCH_FIELDS);

        this.shelves = new ArrayList<>();
        JsonNode mainPage = d.get("mainPage");
        if (mainPage != null) {
            if (!mainPage.isArray()) throw new IOException("\"mainPage\" must be an array of shelves");
            for (JsonNode shelf : mainPage) {
                String shelfName = requiredText(shelf, "name", "a mainPage shelf");
                UrlTemplate url = UrlTemplate.parse(requiredText(shelf, "url", "shelf " + shelfName),
                        Set.of("mainUrl", "page"));
                JsonNode horizontal = shelf.get("horizontal");
                shelves.add(new Shelf(shelfName, url, ItemRule.parse("shelf " + shelfName, shelf, SEARCH_FIELDS),
                        horizontal == null || horizontal.asBoolean(true)));
            }
        }

        JsonNode load = required(d, "load");
        this.loadFields = ItemRule.parseFields("load", load.get("fields"), LOAD_FIELDS);
        JsonNode episodes = load.get("episodes");
        this.episodeItems = episodes == null ? null : ItemRule.parse("load.episodes", episodes, EPISODE_FIELDS);
        JsonNode recommendations = load.get("recommendations");
        this.recommendationItems = recommendations == null ? null
                : ItemRule.parse("load.recommendations", recommendations, SEARCH_FIELDS);

        JsonNode links = required(d, "links");
        this.linkItems = ItemRule.parse("links", links, LINK_FIELDS);
        this.linkHeaders = textMap(links, "headers");
    }

    /** Builds the provider of a "scraper" descriptor; a descriptor error fails the package. */
    static ScrapingProvider fromDescriptor(String name, JsonNode descriptor, Http http) throws IOException {
        if (!descriptor.isObject()) throw new IOException("\"scraper\" must be an object");
        try {
            return new ScrapingProvider(name, descriptor, http);
        } catch (IOException e) {
            throw new IOException("invalid \"scraper\" descriptor: " + e.getMessage(), e);
        }
    }

    /** "mainUrl", or the environment variable named by "mainUrlEnv" when that is set. */
    private static String chooseMainUrl(JsonNode d) throws IOException {
        String url = requiredText(d, "mainUrl", "scraper");
        String variable = optionalText(d, "mainUrlEnv", null);
        if (variable != null) {
            String override = System.getenv(variable);
            if (override != null && !override.isBlank()) url = override.trim();
        }
        while (url.endsWith("/")) url = url.substring(0, url.length() - 1);
        SafeHttp.checkedUri(url);
        return url;
    }

    @Override
    public String name() {
        return name;
    }

    @Override
    public String mainUrl() {
        return mainUrl;
    }

    @Override
    public String lang() {
        return lang;
    }

    @Override
    public List<TvType> supportedTypes() {
        return tvTypes;
    }

    @Override
    public boolean hasMainPage() {
        return !shelves.isEmpty();
    }

    @Override
    public List<SearchResponse> search(String query) throws IOException {
        Document page = fetch(searchUrl.fill(Map.of("mainUrl", mainUrl, "query", query)));
        return listing(searchItems, page);
    }

    @Override
    public List<HomePageList> mainPage(int page) throws IOException {
        List<HomePageList> result = new ArrayList<>();
        for (Shelf shelf : shelves) {
            // A shelf whose address has no page number has a first page only.
            if (page != 1 && !shelf.url().uses("page")) continue;
            Document document = fetch(shelf.url().fill(Map.of("mainUrl", mainUrl, "page", Integer.toString(page))));
            List<SearchResponse> items = listing(shelf.items(), document);
            if (!items.isEmpty()) result.add(new HomePageList(shelf.name(), items, shelf.horizontal()));
        }
        return result;
    }

    @Override
    public LoadResponse load(String url) throws IOException {
        Document page = fetch(url);
        ItemRule.Fields f = ItemRule.read(loadFields, page);
        String title = f.text("name");
        if (title == null) throw new IOException("No title name found on " + url);
        String kind = f.text("tv_type");
        LoadResponse.Builder builder = LoadResponse.builder(title, url, kind == null ? defaultType : TvType.fromName(kind))
                .apiName(name)
                .posterUrl(f.url("poster_url"))
                .backgroundPosterUrl(f.url("background_poster_url"))
                .plot(f.text("plot"))
                .year(f.integer("year"))
                .durationMinutes(f.integer("duration_minutes"))
                .tags(f.list("tags"))
                .trailers(absoluteAll(page, f.list("trailers")))
                .score(f.decimal("score"))
                .contentRating(f.text("content_rating"))
                .showStatus(f.text("show_status"))
                .synonyms(f.has("synonyms") ? f.list("synonyms") : null)
                .engName(f.text("eng_name"))
                .japName(f.text("jap_name"));
        if (episodeItems != null) builder.episodes(episodes(page));
        if (recommendationItems != null) builder.recommendations(listing(recommendationItems, page));
        return builder.build();
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) throws IOException {
        Document page = fetch(data);
        List<ExtractorLink> links = new ArrayList<>();
        for (Element item : linkItems.select(page)) {
            ItemRule.Fields f = ItemRule.read(linkItems.fields(), item);
            String url = f.url("url");
            if (url == null) continue;
            String path = pathOf(url);
            String source = f.text("source");
            String label = f.text("name");
            String referer = f.url("referer");
            links.add(new ExtractorLink(source == null ? name : source, label == null ? name : label, url,
                    referer == null ? data : referer, Quality.fromLabel(f.text("quality")),
                    f.has("is_m3u8") ? isTrue(f.text("is_m3u8")) : path.endsWith(".m3u8"),
                    f.has("is_dash") ? isTrue(f.text("is_dash")) : path.endsWith(".mpd"),
                    linkHeaders));
        }
        return links;
    }

    private List<Episode> episodes(Document page) {
        List<Episode> episodes = new ArrayList<>();
        int position = 0;
        for (Element item : episodeItems.select(page)) {
            position++;
            ItemRule.Fields f = ItemRule.read(episodeItems.fields(), item);
            String data = f.url("data");
            if (data == null) continue;
            Integer number = f.integer("episode");
            episodes.add(new Episode(f.text("name"), f.integer("season"), number == null ? position : number, data,
                    f.url("poster_url"), f.decimal("rating"), f.text("description"), f.text("release_date"),
                    f.text("dub_status")));
        }
        return episodes;
    }

    /** The listing records of a page; items without a name or an address are left out. */
    private List<SearchResponse> listing(ItemRule rule, Document page) {
        List<SearchResponse> results = new ArrayList<>();
        for (Element item : rule.select(page)) {
            ItemRule.Fields f = ItemRule.read(rule.fields(), item);
            String title = f.text("name");
            String url = f.url("url");
            if (title == null || url == null) continue;
            String kind = f.text("tv_type");
            String dub = f.text("dub_status");
            results.add(SearchResponse.builder(title, url, kind == null ? defaultType : TvType.fromName(kind))
                    .apiName(name)
                    .posterUrl(f.url("poster_url"))
                    .year(f.integer("year"))
                    .score(f.decimal("score"))
                    .dubStatus(dub == null ? null : DubStatus.fromName(dub))
                    .latestEpisode(f.integer("latest_episode"))
                    .quality(f.text("quality"))
                    .season(f.integer("season"))
                    .episode(f.integer("episode"))
                    .build());
        }
        return results;
    }

    private Document fetch(String url) throws IOException {
        FetchResponse response = http.get(url, headers);
        if (response.status() < 200 || response.status() > 299) {
            throw new IOException("HTTP " + response.status() + " from " + url);
        }
        return Jsoup.parse(response.text(), response.url());
    }

    private static List<String> absoluteAll(Element page, List<String> values) {
        List<String> out = new ArrayList<>();
        for (String value : values) out.add(FieldRule.absolute(page, value));
        return out;
    }

    private static String pathOf(String url) {
        try {
            String path = URI.create(url).getPath();
            return path == null ? "" : path.toLowerCase(Locale.ROOT);
        } catch (IllegalArgumentException e) {
            return url.toLowerCase(Locale.ROOT);
        }
    }

    private static boolean isTrue(String text) {
        return text != null && (text.equalsIgnoreCase("true") || text.equals("1") || text.equalsIgnoreCase("yes"));
    }

    private static JsonNode required(JsonNode d, String key) throws IOException {
        JsonNode node = d.get(key);
        if (node == null || !node.isObject()) throw new IOException("\"" + key + "\" must be an object");
        return node;
    }

    private static String requiredText(JsonNode d, String key, String where) throws IOException {
        JsonNode node = d.get(key);
        if (node == null || !node.isTextual() || node.asText().isEmpty()) {
            throw new IOException(where + " needs \"" + key + "\", a non-empty string");
        }
        return node.asText();
    }

    private static String optionalText(JsonNode d, String key, String fallback) throws IOException {
        JsonNode node = d.get(key);
        if (node == null || node.isNull()) return fallback;
        if (!node.isTextual()) throw new IOException("\"" + key + "\" must be a string");
        return node.asText();
    }

    private static List<String> textList(JsonNode d, String key) throws IOException {
        List<String> values = new ArrayList<>();
        JsonNode node = d.get(key);
        if (node == null) return values;
        if (!node.isArray()) throw new IOException("\"" + key + "\" must be an array of strings");
        for (JsonNode element : node) {
            if (!element.isTextual()) throw new IOException("\"" + key + "\" must be an array of strings");
            values.add(element.asText());
        }
        return values;
    }

    private static Map<String, String> textMap(JsonNode d, String key) throws IOException {
        Map<String, String> values = new HashMap<>();
        JsonNode node = d.get(key);
        if (node == null) return values;
        if (!node.isObject()) throw new IOException("\"" + key + "\" must be an object of strings");
        Iterator<Map.Entry<String, JsonNode>> members = node.fields();
        while (members.hasNext()) {
            Map.Entry<String, JsonNode> member = members.next();
            if (!member.getValue().isTextual()) throw new IOException("\"" + key + "\" must be an object of strings");
            values.put(member.getKey(), member.getValue().asText());
        }
        return values;
    }
}
