package com.quenmarov.reelharbour.api;

import java.io.IOException;
import java.util.Map;

/**
 * Outbound HTTP for providers, supplied by the engine. Only http and https URLs are fetched;
 * server certificates are checked, every request has a time-out and bodies have a size cap.
 * A refused URL, a transport failure, a time-out or an over-large body throws
 * {@link IOException}. Any status is returned; {@link #getText} throws on a non-2xx status.
 */
public interface Http {
    FetchResponse get(String url, Map<String, String> headers) throws IOException;

    FetchResponse post(String url, Map<String, String> headers, String contentType, byte[] body)
            throws IOException;

    /** GET {@code url} and return its body as text; a status outside 200 to 299 throws. */
    default String getText(String url) throws IOException {
        FetchResponse response = get(url, Map.of());
        if (response.status() < 200 || response.status() > 299) {
            throw new IOException("HTTP " + response.status() + " from " + url);
        }
        return response.text();
    }
}
