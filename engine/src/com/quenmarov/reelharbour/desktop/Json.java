package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.core.JsonFactory;
import com.fasterxml.jackson.core.JsonParser;
import com.fasterxml.jackson.core.JsonToken;
import com.fasterxml.jackson.core.StreamReadFeature;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.node.ArrayNode;
import com.fasterxml.jackson.databind.node.ContainerNode;
import com.fasterxml.jackson.databind.node.JsonNodeFactory;
import com.fasterxml.jackson.databind.node.ObjectNode;

import java.io.IOException;
import java.util.ArrayDeque;
import java.util.Deque;

/**
 * The engine's JSON reading and writing, on Jackson's streaming layer: JSON text is read into
 * Jackson's tree nodes here rather than through an {@code ObjectMapper}, whose set-up costs a
 * good part of the engine's start. Request bodies are read with {@link #STRICT}, where a
 * duplicate key fails; package manifests with {@link #LENIENT}, where the last of duplicate
 * keys counts, as in the back end's own listing of the packages, so both name a package alike.
 * Numbers become the nodes an {@code ObjectMapper} would make: int, long or big integer by size,
 * double for fractions and exponents.
 */
final class Json {
    static final JsonFactory STRICT = JsonFactory.builder()
            .enable(StreamReadFeature.STRICT_DUPLICATE_DETECTION)
            .build();
    static final JsonFactory LENIENT = JsonFactory.builder().build();
    /** Writes the engine's replies. */
    static final JsonFactory WRITER = LENIENT;

    private static final JsonNodeFactory NODES = JsonNodeFactory.instance;

    private Json() {
    }

    /** Reads exactly one JSON value; white space may surround it, anything else fails. */
    static JsonNode readOneValue(String text) throws IOException {
        return readOneValue(STRICT, text);
    }

    static JsonNode readOneValue(JsonFactory factory, String text) throws IOException {
        try (JsonParser parser = factory.createParser(text)) {
            JsonToken first = parser.nextToken();
            if (first == null) throw new IOException("empty JSON text");
            JsonNode value = readValue(parser, first);
            if (parser.nextToken() != null) throw new IOException("trailing characters after the JSON value");
            return value;
        }
    }

    /**
     * Reads the value that starts at {@code first}. Containers are filled with a stack of their
     * own rather than by recursion, so deep nesting cannot exhaust the thread's stack.
     */
    private static JsonNode readValue(JsonParser parser, JsonToken first) throws IOException {
        if (!first.isStructStart()) return scalar(parser, first);
        Deque<ContainerNode<?>> open = new ArrayDeque<>();
        ContainerNode<?> root = first == JsonToken.START_OBJECT ? NODES.objectNode() : NODES.arrayNode();
        open.push(root);
        String field = null;
        while (true) {
            JsonToken token = parser.nextToken();
            if (token == null) throw new IOException("JSON text ends inside a value");
            ContainerNode<?> container = open.peek();
            if (token == JsonToken.END_OBJECT || token == JsonToken.END_ARRAY) {
                open.pop();
                if (open.isEmpty()) return root;
                continue;
            }
            if (token == JsonToken.FIELD_NAME) {
                field = parser.currentName();
                continue;
            }
            JsonNode value;
            ContainerNode<?> child = null;
            if (token == JsonToken.START_OBJECT) {
                value = child = NODES.objectNode();
            } else if (token == JsonToken.START_ARRAY) {
                value = child = NODES.arrayNode();
            } else {
                value = scalar(parser, token);
            }
            if (container instanceof ObjectNode object) {
                object.set(field, value); // a repeated key replaces the earlier value
            } else {
                ((ArrayNode) container).add(value);
            }
            if (child != null) open.push(child);
        }
    }

    private static JsonNode scalar(JsonParser parser, JsonToken token) throws IOException {
        switch (token) {
            case VALUE_STRING:
                return NODES.textNode(parser.getText());
            case VALUE_TRUE:
                return NODES.booleanNode(true);
            case VALUE_FALSE:
                return NODES.booleanNode(false);
            case VALUE_NULL:
                return NODES.nullNode();
            case VALUE_NUMBER_INT:
                switch (parser.getNumberType()) {
                    case INT:
                        return NODES.numberNode(parser.getIntValue());
                    case LONG:
                        return NODES.numberNode(parser.getLongValue());
                    default:
                        return NODES.numberNode(parser.getBigIntegerValue());
                }
            case VALUE_NUMBER_FLOAT:
                return NODES.numberNode(parser.getDoubleValue());
            default:
                throw new IOException("unexpected JSON token " + token);
        }
    }
}
