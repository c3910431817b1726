package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

/**
 * A request's JSON object body. Keys the request does not use are ignored; a key given twice,
 * a missing required key or a value of the wrong kind fails the request with status 400.
 */
final class RequestBody {
    static final int MAX_BODY_BYTES = 1024 * 1024;

    private final JsonNode object;

    private RequestBody(JsonNode object) {
        this.object = object;
    }

    static RequestBody read(InputStream stream) throws ProviderCalls.Failure {
        byte[] bytes;
        try {
            bytes = stream.readNBytes(MAX_BODY_BYTES + 1);
        } catch (IOException e) {
            throw new ProviderCalls.Failure(400, "Cannot read the request body: " + Log.describe(e));
        }
        if (bytes.length > MAX_BODY_BYTES) throw new ProviderCalls.Failure(413, "Request body larger than 1 MiB");
        JsonNode value;
        try {
            String text = StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes)).toString();
            value = Json.readOneValue(text);
        } catch (CharacterCodingException e) {
            throw new ProviderCalls.Failure(400, "Request body is not UTF-8 text");
        } catch (IOException e) {
            throw new ProviderCalls.Failure(400, "Request body is not valid JSON: " + e.getMessage());
        }
        if (!value.isObject()) throw new ProviderCalls.Failure(400, "Request body must be a JSON object");
        return new RequestBody(value);
    }

    String requiredText(String key) throws ProviderCalls.Failure {
        String value = optionalText(key);
        if (value == null) throw new ProviderCalls.Failure(400, "Missing \"" + key + "\" in the request body");
        return value;
    }

    /** The text under {@code key}; null when the key is absent or null. */
    String optionalText(String key) throws ProviderCalls.Failure {
        JsonNode node = object.get(key);
        if (node == null || node.isNull()) return null;
        if (!node.isTextual()) throw new ProviderCalls.Failure(400, "\"" + key + "\" must be a string");
        return node.asText();
    }

    int requiredInt(String key) throws ProviderCalls.Failure {
        JsonNode node = object.get(key);
        if (node == null || node.isNull()) throw new ProviderCalls.Failure(400, "Missing \"" + key + "\" in the request body");
        if (!node.isIntegralNumber() || !node.canConvertToInt()) {
            throw new ProviderCalls.Failure(400, "\"" + key + "\" must be a 32-bit integer");
        }
        return node.intValue();
    }
}
