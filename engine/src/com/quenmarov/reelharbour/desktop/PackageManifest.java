package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.node.MissingNode;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

/**
 * A package's manifest and the name the system lists the package under. The manifest is the
 * first entry, in archive order, named "plugin.json" or "manifest.json" (at the root or in a
 * folder) whose content reads whole as UTF-8 text holding one JSON value. The name is the
 * manifest's "name" when it is a string; when "name" is absent, "internalName" when that is a
 * string; else the file stem. A package without a manifest is named after its file stem with
 * "_" read as a space.
 */
record PackageManifest(String name, JsonNode json) {
    static final int MAX_MANIFEST_BYTES = 1024 * 1024;

    /**
     * Reads the manifest. Fails only when a manifest entry uses a compression method the engine
     * cannot decode here, since the package's name could then differ from the one the back end
     * reads.
     */
    static PackageManifest read(PackageFile packageFile) throws PackageFile.MethodUnavailable {
        String stem = stem(packageFile.fileName());
        JsonNode json = findManifest(packageFile);
        if (json == null) return new PackageManifest(stem.replace('_', ' '), MissingNode.getInstance());
        return new PackageManifest(nameFrom(json, stem), json);
    }

    static String nameFrom(JsonNode json, String stem) {
        if (!json.isObject()) return stem;
        JsonNode name = json.get("name");
        if (name != null) return name.isTextual() ? name.asText() : stem;
        JsonNode internal = json.get("internalName");
        if (internal != null && internal.isTextual()) return internal.asText();
        return stem;
    }

    /** The file name without the text from its last "." on. */
    static String stem(String fileName) {
        int dot = fileName.lastIndexOf('.');
        return dot > 0 ? fileName.substring(0, dot) : fileName;
    }

    private static JsonNode findManifest(PackageFile packageFile) throws PackageFile.MethodUnavailable {
        for (PackageFile.Entry entry : packageFile.entries()) {
            if (!isManifestName(entry.name())) continue;
            JsonNode json = readJson(packageFile, entry);
            if (json != null) return json;
        }
        return null;
    }

    static boolean isManifestName(String name) {
        return name.equals("plugin.json") || name.equals("manifest.json")
                || name.endsWith("/plugin.json") || name.endsWith("/manifest.json");
    }

    private static JsonNode readJson(PackageFile packageFile, PackageFile.Entry entry)
            throws PackageFile.MethodUnavailable {
        try {
            byte[] bytes = packageFile.read(entry);
            if (bytes.length > MAX_MANIFEST_BYTES) return null;
            String text = StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes)).toString();
            return Json.readOneValue(Json.LENIENT, text);
        } catch (CharacterCodingException e) {
            return null;
        } catch (PackageFile.MethodUnavailable e) {
            throw e;
        } catch (IOException | RuntimeException e) {
            // Damaged data, a CRC mismatch, an unsupported method, or text that is not one JSON value.
            return null;
        }
    }
}
