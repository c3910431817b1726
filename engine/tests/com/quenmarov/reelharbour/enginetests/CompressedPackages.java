package com.quenmarov.reelharbour.enginetests;

import com.github.luben.zstd.ZstdOutputStream;
import org.apache.commons.compress.compressors.bzip2.BZip2CompressorOutputStream;
import org.tukaani.xz.LZMA2Options;
import org.tukaani.xz.LZMAOutputStream;
import org.tukaani.xz.XZOutputStream;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.zip.CRC32;

/**
 * Test packages whose every entry is compressed with one ZIP method: written here with the
 * Java encoders of bzip2, LZMA, XZ and Zstandard, or by 7-Zip (p7zip), which also writes
 * enhanced deflate (Deflate64), for which no Java encoder exists.
 */
final class CompressedPackages {
    /** Compresses one entry's bytes into the method's raw ZIP data. */
    interface Encoder {
        byte[] encode(byte[] data) throws IOException;
    }

    /** A way to write a package: a ZIP method written in Java, or a 7-Zip method name. */
    record Method(String label, int zipMethod, Encoder encoder, String sevenZip) {
    }

    static final List<Method> METHODS = List.of(
            new Method("bzip2", 12, CompressedPackages::bzip2, null),
            new Method("lzma", 14, data -> lzma(data, false), null),
            new Method("lzma-end-marker", 14, data -> lzma(data, true), null),
            new Method("xz", 95, CompressedPackages::xz, null),
            new Method("zstd", 93, CompressedPackages::zstd, null),
            new Method("7z-deflate64", 9, null, "Deflate64"),
            new Method("7z-bzip2", 12, null, "BZip2"),
            new Method("7z-lzma", 14, null, "LZMA"));

    private CompressedPackages() {
    }

    static boolean have7z() {
        return Files.isExecutable(Path.of("/usr/bin/7z"));
    }

    /** Writes {@code entries} (in order) to {@code file}, each compressed with {@code method}. */
    static void write(Path file, Method method, Map<String, byte[]> entries) throws IOException, InterruptedException {
        if (method.sevenZip() != null) {
            sevenZip(file, method.sevenZip(), entries);
        } else {
            writeRaw(file, method.zipMethod(), method.encoder(), entries, false);
        }
    }

    /**
     * Writes entries whose data is given already compressed by {@code encoder} under the ZIP
     * method number {@code zipMethod}; with {@code wrongCrc} every entry records a CRC that does
     * not match its data.
     */
    static void writeRaw(Path file, int zipMethod, Encoder encoder, Map<String, byte[]> entries, boolean wrongCrc)
            throws IOException {
        // A small ZIP writer of its own: Commons Compress refuses to write raw data of methods
        // it cannot read itself.
        ByteArrayOutputStream archive = new ByteArrayOutputStream();
        ByteArrayOutputStream directory = new ByteArrayOutputStream();
        for (Map.Entry<String, byte[]> e : entries.entrySet()) {
            byte[] name = Packages.utf8(e.getKey());
            byte[] data = e.getValue();
            byte[] packed = encoder.encode(data);
            CRC32 crc = new CRC32();
            crc.update(data);
            long recordedCrc = wrongCrc ? crc.getValue() ^ 1 : crc.getValue();
            int offset = archive.size();
            int flags = 0x0800; // names in UTF-8
            writeInt(archive, 0x04034b50);
            writeShort(archive, 63); // version needed
            writeShort(archive, flags);
            writeShort(archive, zipMethod);
            writeInt(archive, 0); // time and date
            writeInt(archive, (int) recordedCrc);
            writeInt(archive, packed.length);
            writeInt(archive, data.length);
            writeShort(archive, name.length);
            writeShort(archive, 0);
            archive.write(name);
            archive.write(packed);

            writeInt(directory, 0x02014b50);
            writeShort(directory, 63); // version made by
            writeShort(directory, 63);
            writeShort(directory, flags);
            writeShort(directory, zipMethod);
            writeInt(directory, 0);
            writeInt(directory, (int) recordedCrc);
            writeInt(directory, packed.length);
            writeInt(directory, data.length);
            writeShort(directory, name.length);
            writeShort(directory, 0); // extra
            writeShort(directory, 0); // comment
            writeShort(directory, 0); // disk
            writeShort(directory, 0); // internal attributes
            writeInt(directory, 0); // external attributes
            writeInt(directory, offset);
            directory.write(name);
        }
        int directoryOffset = archive.size();
        archive.write(directory.toByteArray());
        writeInt(archive, 0x06054b50);
        writeShort(archive, 0);
        writeShort(archive, 0);
        writeShort(archive, entries.size());
        writeShort(archive, entries.size());
        writeInt(archive, directory.size());
        writeInt(archive, directoryOffset);
        writeShort(archive, 0);
        Files.write(file, archive.toByteArray());
    }

    private static void writeShort(ByteArrayOutputStream out, int value) {
        out.write(value);
        out.write(value >>> 8);
    }

    private static void writeInt(ByteArrayOutputStream out, int value) {
        writeShort(out, value);
        writeShort(out, value >>> 16);
    }

    /** A package of one test provider class with its service registration and manifest. */
    static Map<String, byte[]> providerEntries(String simpleClassName, String manifest) throws IOException {
        Map<String, byte[]> entries = new LinkedHashMap<>();
        entries.put("plugin.json", Packages.utf8(manifest));
        entries.put(Packages.PROVIDERS + simpleClassName + ".class", Packages.classBytes(simpleClassName));
        entries.put(Packages.SERVICE_ENTRY, Packages.utf8(
                "com.quenmarov.reelharbour.enginetests.providers." + simpleClassName + "\n"));
        return entries;
    }

    private static void sevenZip(Path file, String method, Map<String, byte[]> entries)
            throws IOException, InterruptedException {
        Path staging = Files.createTempDirectory("engine-tests-7z-");
        try {
            List<String> command = new java.util.ArrayList<>(List.of("/usr/bin/7z", "a", "-tzip", "-mm=" + method, "-bd",
                    file.toAbsolutePath().toString()));
            for (Map.Entry<String, byte[]> e : entries.entrySet()) {
                Path path = staging.resolve(e.getKey());
                Files.createDirectories(path.getParent());
                Files.write(path, e.getValue());
                command.add(e.getKey());
            }
            Process process = new ProcessBuilder(command).directory(staging.toFile())
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).redirectErrorStream(true).start();
            if (!process.waitFor(60, TimeUnit.SECONDS) || process.exitValue() != 0) {
                process.destroyForcibly();
                throw new IOException("7z could not write " + file);
            }
        } finally {
            try (var paths = Files.walk(staging)) {
                for (Path path : paths.sorted(java.util.Comparator.reverseOrder()).toList()) Files.deleteIfExists(path);
            }
        }
    }

    private interface StreamMaker {
        OutputStream wrap(OutputStream out) throws IOException;
    }

    private static byte[] through(byte[] data, StreamMaker maker) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (OutputStream out = maker.wrap(bytes)) {
            out.write(data);
        }
        return bytes.toByteArray();
    }

    static byte[] bzip2(byte[] data) throws IOException {
        return through(data, out -> new BZip2CompressorOutputStream(out, 1));
    }

    /** Small, quick encoder settings: the test entries are a few kilobytes. */
    private static LZMA2Options smallOptions() throws IOException {
        LZMA2Options options = new LZMA2Options(0);
        options.setDictSize(1 << 16);
        return options;
    }

    static byte[] xz(byte[] data) throws IOException {
        return through(data, out -> new XZOutputStream(out, smallOptions()));
    }

    static byte[] zstd(byte[] data) throws IOException {
        return through(data, ZstdOutputStream::new);
    }

    /** ZIP's LZMA: version 9.20, property size 5, the lc/lp/pb byte and dictionary size, raw LZMA. */
    static byte[] lzma(byte[] data, boolean endMarker) throws IOException {
        LZMA2Options options = smallOptions();
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        int dict = options.getDictSize();
        bytes.write(new byte[] {9, 20, 5, 0,
                (byte) ((options.getPb() * 5 + options.getLp()) * 9 + options.getLc()),
                (byte) dict, (byte) (dict >>> 8), (byte) (dict >>> 16), (byte) (dict >>> 24)});
        try (OutputStream out = new LZMAOutputStream(bytes, options, endMarker)) {
            out.write(data);
        }
        return bytes.toByteArray();
    }
}
