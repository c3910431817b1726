package com.quenmarov.reelharbour.desktop;

import java.io.IOException;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A URL with placeholders in braces, such as "{mainUrl}/search?q={query}". {query} is
 * percent-encoded when filled in; {mainUrl} and {page} are inserted as they are.
 */
final class UrlTemplate {
    private final String text;
    private final List<String> names;

    private UrlTemplate(String text, List<String> names) {
        this.text = text;
        this.names = names;
    }

    /** Reads the template, failing on an unclosed brace or a placeholder outside {@code allowed}. */
    static UrlTemplate parse(String text, Set<String> allowed) throws IOException {
        List<String> names = new ArrayList<>();
        int at = 0;
        while (true) {
            int open = text.indexOf('{', at);
            if (open < 0) break;
            int close = text.indexOf('}', open);
            if (close < 0) throw new IOException("unclosed \"{\" in URL template " + text);
            String name = text.substring(open + 1, close);
            if (!allowed.contains(name)) {
                throw new IOException("unknown placeholder {" + name + "} in URL template " + text);
            }
            names.add(name);
            at = close + 1;
        }
        return new UrlTemplate(text, List.copyOf(names));
    }

    boolean uses(String name) {
        return names.contains(name);
    }

    String fill(Map<String, String> values) {
        StringBuilder out = new StringBuilder();
        int at = 0;
        while (true) {
            int open = text.indexOf('{', at);
            if (open < 0) break;
            int close = text.indexOf('}', open);
            String name = text.substring(open + 1, close);
            String value = values.getOrDefault(name, "");
            if (name.equals("query")) {
                value = URLEncoder.encode(value, StandardCharsets.UTF_8).replace("+", "%20");
            }
            out.append(text, at, open).append(value);
            at = close + 1;
        }
        return out.append(text.substring(at)).toString();
    }
}
