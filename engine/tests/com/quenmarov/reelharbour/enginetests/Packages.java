package com.quenmarov.reelharbour.enginetests;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/** Writes test packages: ZIP archives of test provider classes and manifests. */
final class Packages {
    static final String SERVICE_ENTRY = "META-INF/services/com.quenmarov.reelharbour.api.Provider";
    static final String PROVIDERS = "com/quenmarov/reelharbour/enginetests/providers/";

    private Packages() {
    }

    static void write(Path file, Map<String, byte[]> entries) throws IOException {
        try (OutputStream out = Files.newOutputStream(file); ZipOutputStream zip = new ZipOutputStream(out)) {
            for (Map.Entry<String, byte[]> entry : entries.entrySet()) {
                zip.putNextEntry(new ZipEntry(entry.getKey()));
                zip.write(entry.getValue());
                zip.closeEntry();
            }
        }
    }

    /** A package holding one test provider class, registered as a service, and an optional manifest. */
    static void serviceProvider(Path file, String simpleClassName, String manifest) throws IOException {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        if (manifest != null) entries.put("plugin.json", utf8(manifest));
        entries.put(PROVIDERS + simpleClassName + ".class", classBytes(simpleClassName));
        entries.put(SERVICE_ENTRY, utf8("# test provider\ncom.quenmarov.reelharbour.enginetests.providers."
                + simpleClassName + "\n"));
        write(file, entries);
    }

    static byte[] classBytes(String simpleClassName) throws IOException {
        try (InputStream in = Packages.class.getResourceAsStream("/" + PROVIDERS + simpleClassName + ".class")) {
            if (in == null) throw new IOException("test provider class not found: " + simpleClassName);
            return in.readAllBytes();
        }
    }

    static byte[] utf8(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }
}
