package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.core.JsonGenerator;
import com.quenmarov.reelharbour.api.Actor;
import com.quenmarov.reelharbour.api.Episode;
import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.HomePageList;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.NextAiring;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.SeasonData;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.List;
import java.util.Map;

/**
 * Writes the engine's replies in the exact shape the back end reads: every key of a record in
 * field order, absent optional values as null, integers as JSON integers, non-finite floats as
 * null, enumerations by name. A null {@code api_name} becomes the serving provider's name.
 */
final class RecordWriter {
    private final JsonGenerator out;
    private final String providerName;

    private RecordWriter(JsonGenerator out, String providerName) {
        this.out = out;
        this.providerName = providerName;
    }

    interface Body {
        void write(RecordWriter writer) throws IOException;
    }

    /** Runs {@code body} against a fresh writer and answers the UTF-8 JSON text. */
    static byte[] toJson(String providerName, Body body) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (JsonGenerator generator = Json.WRITER.createGenerator(bytes)) {
            body.write(new RecordWriter(generator, providerName));
        }
        return bytes.toByteArray();
    }

    void providers(List<LoadedProvider> providers) throws IOException {
        out.writeStartArray();
        for (LoadedProvider p : providers) {
            out.writeStartObject();
            text("name", p.name());
            text("main_url", p.mainUrl());
            out.writeFieldName("supported_types");
            textList(p.supportedTypes());
            out.writeBooleanField("has_main_page", p.hasMainPage());
            text("lang", p.lang());
            out.writeEndObject();
        }
        out.writeEndArray();
    }

    void startArray() throws IOException {
        out.writeStartArray();
    }

    void endArray() throws IOException {
        out.writeEndArray();
    }

    void searchResponses(List<SearchResponse> items) throws IOException {
        out.writeStartArray();
        for (SearchResponse item : nonNull(items, "search result list")) searchResponse(item);
        out.writeEndArray();
    }

    void searchResponse(SearchResponse r) throws IOException {
        required(r, "SearchResponse");
        out.writeStartObject();
        text("name", r.name());
        text("url", r.url());
        text("api_name", r.apiName() == null ? providerName : r.apiName());
        enumValue("tv_type", r.tvType());
        text("poster_url", r.posterUrl());
        integer("year", r.year());
        decimal("score", r.score());
        enumValue("dub_status", r.dubStatus());
        integer("latest_episode", r.latestEpisode());
        text("quality", r.quality());
        integer("season", r.season());
        integer("episode", r.episode());
        out.writeEndObject();
    }

    void homePageList(HomePageList shelf) throws IOException {
        required(shelf, "HomePageList");
        out.writeStartObject();
        text("name", shelf.name());
        out.writeFieldName("list");
        searchResponses(shelf.list());
        out.writeBooleanField("is_horizontal", shelf.isHorizontal());
        out.writeEndObject();
    }

    void loadResponse(LoadResponse r) throws IOException {
        required(r, "LoadResponse");
        out.writeStartObject();
        text("name", r.name());
        text("url", r.url());
        text("api_name", r.apiName() == null ? providerName : r.apiName());
        enumValue("tv_type", r.tvType());
        text("poster_url", r.posterUrl());
        text("background_poster_url", r.backgroundPosterUrl());
        text("plot", r.plot());
        integer("year", r.year());
        integer("duration_minutes", r.durationMinutes());
        out.writeFieldName("tags");
        textList(r.tags());
        out.writeFieldName("cast");
        out.writeStartArray();
        for (Actor actor : r.cast()) actor(actor);
        out.writeEndArray();
        out.writeFieldName("episodes");
        out.writeStartArray();
        for (Episode episode : r.episodes()) episode(episode);
        out.writeEndArray();
        out.writeFieldName("recommendations");
        searchResponses(r.recommendations());
        out.writeFieldName("trailers");
        textList(r.trailers());
        out.writeFieldName("sync_ids");
        textMap(r.syncIds());
        decimal("score", r.score());
        text("content_rating", r.contentRating());
        if (r.comingSoon() == null) out.writeNullField("coming_soon");
        else out.writeBooleanField("coming_soon", r.comingSoon());
        out.writeFieldName("season_names");
        if (r.seasonNames() == null) {
            out.writeNull();
        } else {
            out.writeStartArray();
            for (SeasonData season : r.seasonNames()) seasonData(season);
            out.writeEndArray();
        }
        out.writeFieldName("next_airing");
        nextAiring(r.nextAiring());
        text("show_status", r.showStatus());
        out.writeFieldName("synonyms");
        if (r.synonyms() == null) out.writeNull();
        else textList(r.synonyms());
        text("eng_name", r.engName());
        text("jap_name", r.japName());
        out.writeEndObject();
    }

    void extractorLinks(List<ExtractorLink> links) throws IOException {
        out.writeStartArray();
        for (ExtractorLink link : nonNull(links, "link list")) {
            required(link, "ExtractorLink");
            out.writeStartObject();
            text("source", link.source());
            text("name", link.name());
            text("url", link.url());
            text("referer", link.referer());
            enumValue("quality", link.quality());
            out.writeBooleanField("is_m3u8", link.isM3u8());
            out.writeBooleanField("is_dash", link.isDash());
            out.writeFieldName("headers");
            textMap(link.headers());
            out.writeEndObject();
        }
        out.writeEndArray();
    }

    private void actor(Actor actor) throws IOException {
        required(actor, "Actor");
        out.writeStartObject();
        text("name", actor.name());
        text("role", actor.role());
        text("image", actor.image());
        out.writeEndObject();
    }

    private void episode(Episode e) throws IOException {
        required(e, "Episode");
        out.writeStartObject();
        text("name", e.name());
        integer("season", e.season());
        out.writeNumberField("episode", e.episode());
        text("data", e.data());
        text("poster_url", e.posterUrl());
        decimal("rating", e.rating());
        text("description", e.description());
        text("release_date", e.releaseDate());
        text("dub_status", e.dubStatus());
        out.writeEndObject();
    }

    private void seasonData(SeasonData s) throws IOException {
        required(s, "SeasonData");
        out.writeStartObject();
        out.writeNumberField("season", s.season());
        text("name", s.name());
        integer("display_season", s.displaySeason());
        out.writeEndObject();
    }

    private void nextAiring(NextAiring n) throws IOException {
        if (n == null) {
            out.writeNull();
            return;
        }
        out.writeStartObject();
        out.writeNumberField("episode", n.episode());
        out.writeNumberField("unix_time", n.unixTime());
        integer("season", n.season());
        out.writeEndObject();
    }

    private void text(String key, String value) throws IOException {
        if (value == null) out.writeNullField(key);
        else out.writeStringField(key, clean(value));
    }

    private void integer(String key, Integer value) throws IOException {
        if (value == null) out.writeNullField(key);
        else out.writeNumberField(key, value.intValue());
    }

    private void decimal(String key, Double value) throws IOException {
        if (value == null || !Double.isFinite(value)) out.writeNullField(key);
        else out.writeNumberField(key, value.doubleValue());
    }

    private void enumValue(String key, Enum<?> value) throws IOException {
        if (value == null) out.writeNullField(key);
        else out.writeStringField(key, value.name());
    }

    private void textList(List<String> values) throws IOException {
        out.writeStartArray();
        for (String value : values) {
            if (value == null) throw new IOException("Provider returned a null text inside a list");
            out.writeString(clean(value));
        }
        out.writeEndArray();
    }

    private void textMap(Map<String, String> values) throws IOException {
        out.writeStartObject();
        for (Map.Entry<String, String> entry : values.entrySet()) {
            out.writeStringField(clean(entry.getKey()), clean(entry.getValue()));
        }
        out.writeEndObject();
    }

    private static <T> T required(T value, String what) throws IOException {
        if (value == null) throw new IOException("Provider returned a null " + what);
        return value;
    }

    private static <T> List<T> nonNull(List<T> list, String what) throws IOException {
        if (list == null) throw new IOException("Provider returned no " + what);
        return list;
    }

    /** The text with unpaired surrogates replaced by U+FFFD, so the output is valid UTF-8. */
    static String clean(String text) {
        StringBuilder fixed = null;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            boolean bad;
            if (Character.isHighSurrogate(c)) {
                bad = i + 1 >= text.length() || !Character.isLowSurrogate(text.charAt(i + 1));
                if (!bad) {
                    if (fixed != null) fixed.append(c).append(text.charAt(i + 1));
                    i++;
                    continue;
                }
            } else {
                bad = Character.isLowSurrogate(c);
            }
            if (bad && fixed == null) fixed = new StringBuilder(text.substring(0, i));
            if (fixed != null) fixed.append(bad ? '\uFFFD' : c);
        }
        return fixed == null ? text : fixed.toString();
    }
}
