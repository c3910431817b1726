package com.quenmarov.reelharbour.desktop;

import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * A private, stable copy of one package archive. The package file is copied and the copy is
 * opened and unlinked at once: the engine keeps reading the content it loaded even when the
 * package file is rewritten or deleted afterwards, and no copy outlives the process, however
 * it ends.
 */
final class PackageFile implements Closeable {
    static final long MAX_PACKAGE_BYTES = 256L * 1024 * 1024;
    static final long MAX_ENTRY_BYTES = 64L * 1024 * 1024;

    private final String fileName;
    private final ZipFile zip; // read from any request thread; ZipFile is thread-safe

    private PackageFile(String fileName, ZipFile zip) {
        this.fileName = fileName;
        this.zip = zip;
    }

    static PackageFile open(Path packagePath) throws IOException {
        long size = Files.size(packagePath);
        if (size > MAX_PACKAGE_BYTES) throw new IOException("package larger than 256 MiB");
        Path copy = Files.createTempFile("reelharbour-package-", ".zip");
        try {
            Files.copy(packagePath, copy, StandardCopyOption.REPLACE_EXISTING);
            ZipFile zip = new ZipFile(copy.toFile());
            return new PackageFile(packagePath.getFileName().toString(), zip);
        } finally {
            Files.deleteIfExists(copy);
        }
    }

    String fileName() {
        return fileName;
    }

    ZipFile zip() {
        return zip;
    }

    /** The bytes of an entry, or null when there is no such entry. */
    byte[] read(String entryName) throws IOException {
        ZipEntry entry = zip.getEntry(entryName);
        if (entry == null || entry.isDirectory()) return null;
        try (InputStream stream = zip.getInputStream(entry)) {
            byte[] bytes = stream.readNBytes((int) MAX_ENTRY_BYTES + 1);
            if (bytes.length > MAX_ENTRY_BYTES) throw new IOException(entryName + " is larger than 64 MiB");
            return bytes;
        }
    }

    boolean has(String entryName) {
        ZipEntry entry = zip.getEntry(entryName);
        return entry != null && !entry.isDirectory();
    }

    @Override
    public void close() throws IOException {
        zip.close();
    }
}
