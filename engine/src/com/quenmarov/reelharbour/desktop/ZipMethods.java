package com.quenmarov.reelharbour.desktop;

import com.github.luben.zstd.ZstdInputStream;
import org.apache.commons.compress.archivers.zip.ZipArchiveEntry;
import org.apache.commons.compress.archivers.zip.ZipFile;
import org.tukaani.xz.LZMAInputStream;
import org.tukaani.xz.XZInputStream;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Reads the archives the JDK refuses: besides stored and deflate entries, enhanced deflate
 * (Deflate64) and bzip2 through Commons Compress, LZMA and XZ through XZ for Java, and
 * Zstandard through zstd-jni, whose native library comes from the system; without it a
 * Zstandard entry fails to read and its package is skipped with the reason.
 */
final class ZipMethods {
    static final int STORED = 0;
    static final int DEFLATE = 8;
    static final int DEFLATE64 = 9;
    static final int BZIP2 = 12;
    static final int LZMA = 14;
    static final int ZSTD = 93;
    static final int XZ = 95;

    /** XZ data that needs more memory than this to decode is refused. */
    static final int XZ_MEMORY_LIMIT_KIB = 64 * 1024;
    /** Zstandard frames whose window is above 32 MiB are refused rather than allocated. */
    static final int ZSTD_WINDOW_LOG_MAX = 25;

    private ZipMethods() {
    }

    /** An archive opened by Commons Compress. */
    private static final class Archive implements PackageFile.Reader {
        private final ZipFile zip;
        private final List<ZipArchiveEntry> zipEntries; // immutable, central-directory order
        private final List<PackageFile.Entry> entries; // immutable

        private Archive(ZipFile zip, List<ZipArchiveEntry> zipEntries) {
            this.zip = zip;
            this.zipEntries = zipEntries;
            List<PackageFile.Entry> list = new ArrayList<>();
            for (int i = 0; i < zipEntries.size(); i++) {
                ZipArchiveEntry e = zipEntries.get(i);
                list.add(new PackageFile.Entry(e.getName(), i, e.getSize(), e.getCrc()));
            }
            this.entries = List.copyOf(list);
        }

        @Override
        public List<PackageFile.Entry> entries() {
            return entries;
        }

        @Override
        public boolean isDirectory(PackageFile.Entry entry) {
            return zipEntries.get(entry.index()).isDirectory();
        }

        @Override
        public InputStream open(PackageFile.Entry entry) throws IOException {
            ZipArchiveEntry zipEntry = zipEntries.get(entry.index());
            try {
                return decode(zip, zipEntry);
            } catch (LinkageError e) {
                throw new PackageFile.MethodUnavailable(entry.name() + ": compression method " + zipEntry.getMethod()
                        + " is not available here: " + Log.describe(e), e);
            }
        }

        @Override
        public void close() throws IOException {
            zip.close();
        }
    }

    /** Opens the archive at {@code path}, its entries in central-directory order. */
    static PackageFile.Reader open(Path path) throws IOException {
        ZipFile zip = new ZipFile(path.toFile());
        try {
            return new Archive(zip, List.copyOf(Collections.list(zip.getEntries())));
        } catch (RuntimeException e) {
            zip.close();
            throw e;
        }
    }

    private static InputStream decode(ZipFile zip, ZipArchiveEntry entry) throws IOException {
        int method = entry.getMethod();
        switch (method) {
            case STORED:
            case DEFLATE:
            case DEFLATE64:
            case BZIP2:
                return zip.getInputStream(entry);
            case LZMA:
                return lzma(zip.getRawInputStream(entry), entry.getSize());
            case XZ:
                return new XZInputStream(zip.getRawInputStream(entry), XZ_MEMORY_LIMIT_KIB);
            case ZSTD: {
                InputStream raw = zip.getRawInputStream(entry);
                try {
                    return new ZstdInputStream(raw).setLongMax(ZSTD_WINDOW_LOG_MAX);
                } catch (IOException | RuntimeException | LinkageError e) {
                    raw.close();
                    throw e;
                }
            }
            default:
                throw new PackageFile.MethodUnavailable(entry.getName() + ": compression method " + method
                        + " is not supported", null);
        }
    }

    /**
     * The ZIP form of LZMA: a 2-byte encoder version, a 2-byte property size (5), the properties
     * (the lc/lp/pb byte and a 32-bit dictionary size) and the raw LZMA data, with or without an
     * end marker.
     */
    private static InputStream lzma(InputStream raw, long size) throws IOException {
        try {
            byte[] header = raw.readNBytes(9);
            if (header.length < 9) throw new IOException("LZMA entry ends inside its header");
            int propsSize = (header[2] & 0xff) | (header[3] & 0xff) << 8;
            if (propsSize != 5) throw new IOException("LZMA entry has " + propsSize + " property bytes, expected 5");
            long dict = (header[5] & 0xffL) | (header[6] & 0xffL) << 8 | (header[7] & 0xffL) << 16
                    | (header[8] & 0xffL) << 24;
            // A dictionary larger than the whole entry is never used: keep a hostile header from
            // reserving gigabytes for a small entry.
            int dictSize = (int) Math.min(dict, Math.max(size, 4096));
            LZMAInputStream stream = new LZMAInputStream(raw, size, header[4], dictSize);
            stream.enableRelaxedEndCondition(); // an end marker may follow the recorded size
            return stream;
        } catch (IOException | RuntimeException e) {
            raw.close();
            throw e;
        }
    }
}
