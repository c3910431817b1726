package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.core.JsonParser;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.json.JsonMapper;

import java.io.IOException;

/**
 * The engine's JSON reading. Request bodies go through {@link #MAPPER}, where a duplicate key
 * fails; package manifests through {@link #LENIENT}, where the last of duplicate keys counts, as
 * in the back end's own listing of the packages, so both name a package alike.
 */
final class Json {
    static final ObjectMapper MAPPER = JsonMapper.builder()
            .enable(JsonParser.Feature.STRICT_DUPLICATE_DETECTION)
            .build();
    static final ObjectMapper LENIENT = JsonMapper.builder().build();

    private Json() {
    }

    /** Reads exactly one JSON value; white space may surround it, anything else fails. */
    static JsonNode readOneValue(String text) throws IOException {
        return readOneValue(MAPPER, text);
    }

    static JsonNode readOneValue(ObjectMapper mapper, String text) throws IOException {
        try (JsonParser parser = mapper.getFactory().createParser(text)) {
            if (parser.nextToken() == null) throw new IOException("empty JSON text");
            JsonNode value = mapper.readTree(parser);
            if (parser.nextToken() != null) throw new IOException("trailing characters after the JSON value");
            return value;
        }
    }
}
