package com.quenmarov.reelharbour.api;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;

/**
 * A fetched reply: the status, the final URL after redirects, the headers (names in lower
 * case) and the whole body.
 */
public record FetchResponse(int status, String url, Map<String, List<String>> headers, byte[] body) {
    public FetchResponse {
        headers = headers == null ? Map.of() : Map.copyOf(headers);
        body = body == null ? new byte[0] : body;
    }

    /** The first value of a header, or null; {@code name} is matched without regard to case. */
    public String header(String name) {
        List<String> values = headers.get(name.toLowerCase(java.util.Locale.ROOT));
        return values == null || values.isEmpty() ? null : values.get(0);
    }

    /** The body decoded with the charset the Content-Type names, UTF-8 when none or unknown. */
    public String text() {
        return new String(body, charset());
    }

    private Charset charset() {
        String type = header("content-type");
        if (type != null) {
            for (String part : type.split(";")) {
                String item = part.trim();
                if (item.regionMatches(true, 0, "charset=", 0, 8)) {
                    String name = item.substring(8).trim().replace("\"", "");
                    try {
                        return Charset.forName(name);
                    } catch (RuntimeException unknown) {
                        return StandardCharsets.UTF_8;
                    }
                }
            }
        }
        return StandardCharsets.UTF_8;
    }
}
