package com.quenmarov.reelharbour.api;

import java.util.Map;
import java.util.Objects;

/** One playable stream. {@code headers} are extra request headers for fetching the stream. */
public record ExtractorLink(String source, String name, String url, String referer, Quality quality,
                            boolean isM3u8, boolean isDash, Map<String, String> headers) {
    public ExtractorLink {
        Objects.requireNonNull(source, "ExtractorLink.source");
        Objects.requireNonNull(name, "ExtractorLink.name");
        Objects.requireNonNull(url, "ExtractorLink.url");
        referer = referer == null ? "" : referer;
        quality = quality == null ? Quality.Unknown : quality;
        headers = headers == null ? Map.of() : Map.copyOf(headers);
    }
}
