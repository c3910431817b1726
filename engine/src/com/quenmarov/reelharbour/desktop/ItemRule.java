package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import org.jsoup.nodes.Element;
import org.jsoup.select.Elements;
import org.jsoup.select.QueryParser;

import java.io.IOException;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A repeated part of a page read as records: "items" selects the elements, "fields" says how
 * each record field is read inside one element (field keys are the record's JSON keys).
 */
final class ItemRule {
    private final String items;
    private final Map<String, FieldRule> fields;

    private ItemRule(String items, Map<String, FieldRule> fields) {
        this.items = items;
        this.fields = fields;
    }

    static ItemRule parse(String where, JsonNode node, Set<String> allowedFields) throws IOException {
        if (!node.isObject()) throw new IOException(where + " must be an object");
        JsonNode items = node.get("items");
        if (items == null || !items.isTextual()) throw new IOException(where + " needs \"items\", a selector");
        try {
            QueryParser.parse(items.asText());
        } catch (RuntimeException e) {
            throw new IOException(where + ": invalid selector \"" + items.asText() + "\": " + e.getMessage());
        }
        return new ItemRule(items.asText(), parseFields(where, node.get("fields"), allowedFields));
    }

    static Map<String, FieldRule> parseFields(String where, JsonNode node, Set<String> allowed) throws IOException {
        Map<String, FieldRule> fields = new LinkedHashMap<>();
        if (node == null) return fields;
        if (!node.isObject()) throw new IOException(where + ": \"fields\" must be an object");
        Iterator<Map.Entry<String, JsonNode>> members = node.fields();
        while (members.hasNext()) {
            Map.Entry<String, JsonNode> member = members.next();
            if (!allowed.contains(member.getKey())) {
                throw new IOException(where + ": unknown field \"" + member.getKey() + "\"; known: " + allowed);
            }
            fields.put(member.getKey(), FieldRule.parse(member.getKey(), member.getValue()));
        }
        return fields;
    }

    /** The elements of the page that each make one record. */
    Elements select(Element root) {
        return root.select(items);
    }

    Map<String, FieldRule> fields() {
        return fields;
    }

    /** One record's values, keyed by field: a text (or list of texts for "all" fields). */
    static Fields read(Map<String, FieldRule> rules, Element element) {
        return new Fields(rules, element);
    }

    /** Reads the fields of one element on demand. */
    static final class Fields {
        private final Map<String, FieldRule> rules;
        private final Element element;

        Fields(Map<String, FieldRule> rules, Element element) {
            this.rules = rules;
            this.element = element;
        }

        String text(String key) {
            FieldRule rule = rules.get(key);
            return rule == null ? null : rule.first(element);
        }

        String url(String key) {
            FieldRule rule = rules.get(key);
            return rule == null ? null : rule.firstUrl(element);
        }

        /** Every value of a list field; a field without "all" gives its first value alone. */
        List<String> list(String key) {
            FieldRule rule = rules.get(key);
            if (rule == null) return new ArrayList<>();
            if (rule.collectsAll()) return rule.every(element);
            List<String> one = new ArrayList<>();
            String value = rule.first(element);
            if (value != null) one.add(value);
            return one;
        }

        Integer integer(String key) {
            return Numbers.firstInteger(text(key));
        }

        Double decimal(String key) {
            return Numbers.firstDecimal(text(key));
        }

        boolean has(String key) {
            return rules.containsKey(key);
        }
    }
}
