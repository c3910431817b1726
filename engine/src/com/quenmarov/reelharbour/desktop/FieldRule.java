package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import org.jsoup.internal.StringUtil;
import org.jsoup.nodes.Element;
import org.jsoup.select.Elements;
import org.jsoup.select.QueryParser;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;

/**
 * How one field's value is taken from a page element. Written in a descriptor either as a CSS
 * selector (the trimmed text of the first match) or as an object:
 * "select" (CSS selector inside the element; absent means the element itself),
 * "attr" ("text" by default, "ownText", "html", or an attribute name such as "href" or "data-id"),
 * "all" (true: every match, for list fields) and "value" (a constant in place of a lookup).
 * An empty value counts as absent.
 */
final class FieldRule {
    private final String select; // null: the element itself
    private final String attr;
    private final boolean all;
    private final String constant; // null unless "value" was given

    private FieldRule(String select, String attr, boolean all, String constant) {
        this.select = select;
        this.attr = attr;
        this.all = all;
        this.constant = constant;
    }

    static FieldRule parse(String key, JsonNode node) throws IOException {
        if (node.isTextual()) return new FieldRule(checkedSelector(key, node.asText()), "text", false, null);
        if (!node.isObject()) throw new IOException("field \"" + key + "\" must be a selector or an object");
        JsonNode value = node.get("value");
        if (value != null) {
            if (!value.isValueNode() || value.isNull()) {
                throw new IOException("field \"" + key + "\": \"value\" must be a string, number or flag");
            }
            return new FieldRule(null, "text", false, value.asText());
        }
        JsonNode select = node.get("select");
        if (select != null && !select.isTextual()) throw new IOException("field \"" + key + "\": \"select\" must be a string");
        JsonNode attr = node.get("attr");
        if (attr != null && !attr.isTextual()) throw new IOException("field \"" + key + "\": \"attr\" must be a string");
        JsonNode all = node.get("all");
        if (all != null && !all.isBoolean()) throw new IOException("field \"" + key + "\": \"all\" must be true or false");
        return new FieldRule(select == null ? null : checkedSelector(key, select.asText()),
                attr == null ? "text" : attr.asText(), all != null && all.asBoolean(), null);
    }

    private static String checkedSelector(String key, String css) throws IOException {
        try {
            QueryParser.parse(css);
        } catch (RuntimeException e) {
            throw new IOException("field \"" + key + "\": invalid selector \"" + css + "\": " + e.getMessage());
        }
        return css;
    }

    boolean collectsAll() {
        return all;
    }

    /** The first value found in {@code element}, or null. */
    String first(Element element) {
        if (constant != null) return constant.isEmpty() ? null : constant;
        Element target = select == null ? element : element.selectFirst(select);
        return target == null ? null : valueOf(target);
    }

    /** Every value found in {@code element}, empty ones left out. */
    List<String> every(Element element) {
        List<String> values = new ArrayList<>();
        if (constant != null) {
            if (!constant.isEmpty()) values.add(constant);
            return values;
        }
        Elements targets = select == null ? new Elements(element) : element.select(select);
        for (Element target : targets) {
            String value = valueOf(target);
            if (value != null) values.add(value);
        }
        return values;
    }

    /** Like {@link #first}, resolved against the element's page address when relative. */
    String firstUrl(Element element) {
        String value = first(element);
        return value == null ? null : absolute(element, value);
    }

    static String absolute(Element element, String value) {
        String base = element.baseUri();
        if (base == null || base.isEmpty()) return value;
        String resolved = StringUtil.resolve(base, value);
        return resolved.isEmpty() ? value : resolved;
    }

    private String valueOf(Element target) {
        String value;
        switch (attr) {
            case "text": value = target.text(); break;
            case "ownText": value = target.ownText(); break;
            case "html": value = target.html(); break;
            default: value = target.hasAttr(attr) ? target.attr(attr) : null;
        }
        if (value == null) return null;
        value = value.trim();
        return value.isEmpty() ? null : value;
    }
}
