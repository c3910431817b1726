package com.quenmarov.reelharbour.api;

import java.util.Objects;

/**
 * One title as a list shows it. {@code url} is the provider's own identifier of the title and
 * comes back unchanged to {@link Provider#load}. A null {@code apiName} is filled in by the
 * engine with the provider's name. Every other field but {@code name}, {@code url} and
 * {@code tvType} may be null.
 */
public record SearchResponse(String name, String url, String apiName, TvType tvType, String posterUrl,
                             Integer year, Double score, DubStatus dubStatus, Integer latestEpisode,
                             String quality, Integer season, Integer episode) {
    public SearchResponse {
        Objects.requireNonNull(name, "SearchResponse.name");
        Objects.requireNonNull(url, "SearchResponse.url");
        Objects.requireNonNull(tvType, "SearchResponse.tvType");
    }

    public static Builder builder(String name, String url, TvType tvType) {
        return new Builder(name, url, tvType);
    }

    /** Builds a {@link SearchResponse} field by field; unset optional fields stay null. */
    public static final class Builder {
        private final String name;
        private final String url;
        private final TvType tvType;
        private String apiName;
        private String posterUrl;
        private Integer year;
        private Double score;
        private DubStatus dubStatus;
        private Integer latestEpisode;
        private String quality;
        private Integer season;
        private Integer episode;

        private Builder(String name, String url, TvType tvType) {
            this.name = name;
            this.url = url;
            this.tvType = tvType;
        }

        public Builder apiName(String value) { apiName = value; return this; }
        public Builder posterUrl(String value) { posterUrl = value; return this; }
        public Builder year(Integer value) { year = value; return this; }
        public Builder score(Double value) { score = value; return this; }
        public Builder dubStatus(DubStatus value) { dubStatus = value; return this; }
        public Builder latestEpisode(Integer value) { latestEpisode = value; return this; }
        public Builder quality(String value) { quality = value; return this; }
        public Builder season(Integer value) { season = value; return this; }
        public Builder episode(Integer value) { episode = value; return this; }

        public SearchResponse build() {
            return new SearchResponse(name, url, apiName, tvType, posterUrl, year, score, dubStatus,
                    latestEpisode, quality, season, episode);
        }
    }
}
