package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.node.MissingNode;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Enumeration;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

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

    static PackageManifest read(ZipFile zip, String fileName) {
        String stem = stem(fileName);
        JsonNode json = findManifest(zip);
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

    private static JsonNode findManifest(ZipFile zip) {
        Enumeration<? extends ZipEntry> entries = zip.entries();
        while (entries.hasMoreElements()) {
            ZipEntry entry = entries.nextElement();
            if (entry.isDirectory() || !isManifestName(entry.getName())) continue;
            JsonNode json = readJson(zip, entry);
            if (json != null) return json;
        }
        return null;
    }

    static boolean isManifestName(String name) {
        return name.equals("plugin.json") || name.equals("manifest.json")
                || name.endsWith("/plugin.json") || name.endsWith("/manifest.json");
    }

    private static JsonNode readJson(ZipFile zip, ZipEntry entry) {
        try (InputStream stream = zip.getInputStream(entry)) {
            byte[] bytes = stream.readNBytes(MAX_MANIFEST_BYTES + 1);
            if (bytes.length > MAX_MANIFEST_BYTES) return null;
            String text = StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes)).toString();
            return Json.readOneValue(Json.LENIENT, text);
        } catch (CharacterCodingException e) {
            return null;
        } catch (IOException | RuntimeException e) {
            // Damaged data, a CRC mismatch, an unsupported method, or text that is not one JSON value.
            return null;
        }
    }
}
