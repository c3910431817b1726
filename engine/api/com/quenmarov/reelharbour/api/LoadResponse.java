package com.quenmarov.reelharbour.api;

import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * Everything a provider tells about one title. A null {@code apiName} is filled in by the
 * engine with the provider's name; the required lists and {@code syncIds} are never null (an
 * absent one becomes empty). {@code comingSoon}, {@code seasonNames} and {@code synonyms}
 * keep null apart from false and from an empty list.
 */
public record LoadResponse(String name, String url, String apiName, TvType tvType, String posterUrl,
                           String backgroundPosterUrl, String plot, Integer year, Integer durationMinutes,
                           List<String> tags, List<Actor> cast, List<Episode> episodes,
                           List<SearchResponse> recommendations, List<String> trailers,
                           Map<String, String> syncIds, Double score, String contentRating,
                           Boolean comingSoon, List<SeasonData> seasonNames, NextAiring nextAiring,
                           String showStatus, List<String> synonyms, String engName, String japName) {
    public LoadResponse {
        Objects.requireNonNull(name, "LoadResponse.name");
        Objects.requireNonNull(url, "LoadResponse.url");
        Objects.requireNonNull(tvType, "LoadResponse.tvType");
        tags = tags == null ? List.of() : List.copyOf(tags);
        cast = cast == null ? List.of() : List.copyOf(cast);
        episodes = episodes == null ? List.of() : List.copyOf(episodes);
        recommendations = recommendations == null ? List.of() : List.copyOf(recommendations);
        trailers = trailers == null ? List.of() : List.copyOf(trailers);
        syncIds = syncIds == null ? Map.of() : Map.copyOf(syncIds);
        seasonNames = seasonNames == null ? null : List.copyOf(seasonNames);
        synonyms = synonyms == null ? null : List.copyOf(synonyms);
    }

    public static Builder builder(String name, String url, TvType tvType) {
        return new Builder(name, url, tvType);
    }

    /** Builds a {@link LoadResponse} field by field; unset optional fields stay null. */
    public static final class Builder {
        private final String name;
        private final String url;
        private final TvType tvType;
        private String apiName;
        private String posterUrl;
        private String backgroundPosterUrl;
        private String plot;
        private Integer year;
        private Integer durationMinutes;
        private List<String> tags;
        private List<Actor> cast;
        private List<Episode> episodes;
        private List<SearchResponse> recommendations;
        private List<String> trailers;
        private Map<String, String> syncIds;
        private Double score;
        private String contentRating;
        private Boolean comingSoon;
        private List<SeasonData> seasonNames;
        private NextAiring nextAiring;
        private String showStatus;
        private List<String> synonyms;
        private String engName;
        private String japName;

        private Builder(String name, String url, TvType tvType) {
            this.name = name;
            this.url = url;
            this.tvType = tvType;
        }

        public Builder apiName(String value) { apiName = value; return this; }
        public Builder posterUrl(String value) { posterUrl = value; return this; }
        public Builder backgroundPosterUrl(String value) { backgroundPosterUrl = value; return this; }
        public Builder plot(String value) { plot = value; return this; }
        public Builder year(Integer value) { year = value; return this; }
        public Builder durationMinutes(Integer value) { durationMinutes = value; return this; }
        public Builder tags(List<String> value) { tags = value; return this; }
        public Builder cast(List<Actor> value) { cast = value; return this; }
        public Builder episodes(List<Episode> value) { episodes = value; return this; }
        public Builder recommendations(List<SearchResponse> value) { recommendations = value; return this; }
        public Builder trailers(List<String> value) { trailers = value; return this; }
        public Builder syncIds(Map<String, String> value) { syncIds = value; return this; }
        public Builder score(Double value) { score = value; return this; }
        public Builder contentRating(String value) { contentRating = value; return this; }
        public Builder comingSoon(Boolean value) { comingSoon = value; return this; }
        public Builder seasonNames(List<SeasonData> value) { seasonNames = value; return this; }
        public Builder nextAiring(NextAiring value) { nextAiring = value; return this; }
        public Builder showStatus(String value) { showStatus = value; return this; }
        public Builder synonyms(List<String> value) { synonyms = value; return this; }
        public Builder engName(String value) { engName = value; return this; }
        public Builder japName(String value) { japName = value; return this; }

        public LoadResponse build() {
            return new LoadResponse(name, url, apiName, tvType, posterUrl, backgroundPosterUrl, plot, year,
                    durationMinutes, tags, cast, episodes, recommendations, trailers, syncIds, score,
                    contentRating, comingSoon, seasonNames, nextAiring, showStatus, synonyms, engName,
                    japName);
        }
    }
}
