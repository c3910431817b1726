package com.quenmarov.reelharbour.desktop;

import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicLong;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;

/**
 * A private, stable copy of one package archive. The package file is copied and the copy is
 * opened and unlinked at once: the engine keeps reading the content it loaded even when the
 * package file is rewritten or deleted afterwards, and no copy outlives the process, however
 * it ends.
 *
 * <p>Entries are listed in the order of the archive's central directory. An archive is read by
 * the JDK, which knows stored and deflate entries only and refuses any other method; such an
 * archive is read by {@link ZipMethods} instead, which also reads enhanced deflate, bzip2,
 * LZMA, XZ and Zstandard. Every entry read is checked against its recorded size and CRC.
 */
final class PackageFile implements Closeable {
    static final long MAX_PACKAGE_BYTES = 256L * 1024 * 1024;
    static final long MAX_ENTRY_BYTES = 64L * 1024 * 1024;

    /** An entry whose compression method cannot be decoded here. */
    static final class MethodUnavailable extends IOException {
        MethodUnavailable(String message, Throwable cause) {
            super(message, cause);
        }
    }

    /** One file entry: its name, its place in the central directory, its recorded size and CRC (-1: unknown). */
    record Entry(String name, int index, long size, long crc) {
    }

    /** The archive as one of the two readers sees it. */
    interface Reader extends Closeable {
        /** Every entry, folders included, in central-directory order. */
        List<Entry> entries();

        /** The decoded data of the entry. */
        InputStream open(Entry entry) throws IOException;

        /** Folders are left out of the package's entries. */
        boolean isDirectory(Entry entry);
    }

    private final String fileName;
    private final Reader reader; // read from any request thread; both readers are thread-safe
    private final List<Entry> entries; // immutable, files only, central-directory order
    private final Map<String, Entry> firstByName; // immutable

    private PackageFile(String fileName, Reader reader) {
        this.fileName = fileName;
        this.reader = reader;
        List<Entry> files = new ArrayList<>();
        Map<String, Entry> first = new HashMap<>();
        for (Entry entry : reader.entries()) {
            if (reader.isDirectory(entry)) continue;
            files.add(entry);
            first.putIfAbsent(entry.name(), entry);
        }
        this.entries = Collections.unmodifiableList(files);
        this.firstByName = first;
    }

    static PackageFile open(Path packagePath) throws IOException {
        long size = Files.size(packagePath);
        if (size > MAX_PACKAGE_BYTES) throw new IOException("package larger than 256 MiB");
        Path copy = createCopyFile();
        try {
            copyCapped(packagePath, copy);
            Reader reader;
            try {
                reader = JdkReader.open(copy);
            } catch (ZipException jdkRefused) {
                // Another compression method, or an archive the JDK cannot read at all; the
                // JDK's reason stands when the other reader cannot read it either.
                try {
                    reader = ZipMethods.open(copy);
                } catch (IOException | RuntimeException e) {
                    throw jdkRefused;
                }
            }
            return new PackageFile(packagePath.getFileName().toString(), reader);
        } finally {
            Files.deleteIfExists(copy);
        }
    }

    /** The JDK's ZIP reader: stored and deflate entries. */
    private static final class JdkReader implements Reader {
        private final ZipFile zip;
        private final List<ZipEntry> zipEntries; // immutable, central-directory order
        private final List<Entry> entries; // immutable

        private JdkReader(ZipFile zip, List<ZipEntry> zipEntries) {
            this.zip = zip;
            this.zipEntries = zipEntries;
            List<Entry> list = new ArrayList<>();
            for (int i = 0; i < zipEntries.size(); i++) {
                ZipEntry e = zipEntries.get(i);
                list.add(new Entry(e.getName(), i, e.getSize(), e.getCrc()));
            }
            this.entries = List.copyOf(list);
        }

        static JdkReader open(Path path) throws IOException {
            ZipFile zip = new ZipFile(path.toFile());
            return new JdkReader(zip, List.copyOf(Collections.list(zip.entries())));
        }

        @Override
        public List<Entry> entries() {
            return entries;
        }

        @Override
        public InputStream open(Entry entry) throws IOException {
            return zip.getInputStream(zipEntries.get(entry.index()));
        }

        @Override
        public boolean isDirectory(Entry entry) {
            return zipEntries.get(entry.index()).isDirectory();
        }

        @Override
        public void close() throws IOException {
            zip.close();
        }
    }

    /** Copies the package, refusing one that has grown past the cap since its size was read. */
    private static void copyCapped(Path from, Path to) throws IOException {
        try (InputStream in = Files.newInputStream(from); OutputStream out = Files.newOutputStream(to)) {
            byte[] buffer = new byte[64 * 1024];
            long total = 0;
            for (int n; (n = in.read(buffer)) > 0; ) {
                total += n;
                if (total > MAX_PACKAGE_BYTES) throw new IOException("package larger than 256 MiB");
                out.write(buffer, 0, n);
            }
        }
    }

    private static final AtomicLong COPY_NUMBER = new AtomicLong();
    private static final FileAttribute<?> OWNER_ONLY =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));

    /**
     * A new empty file in the temporary folder that only this user can read. Like
     * {@link Files#createTempFile} it is created exclusively (never an existing file or a link
     * planted under the same name); its name comes from the clock and a counter rather than a
     * secure random generator, whose set-up would hold up the engine's start.
     */
    private static Path createCopyFile() throws IOException {
        Path folder = Path.of(System.getProperty("java.io.tmpdir"));
        for (int attempt = 0; ; attempt++) {
            String name = "reelharbour-package-" + Long.toHexString(System.nanoTime()) + "-"
                    + COPY_NUMBER.incrementAndGet() + ".zip";
            try {
                return Files.createFile(folder.resolve(name), OWNER_ONLY);
            } catch (FileAlreadyExistsException e) {
                if (attempt >= 100) throw e;
            } catch (UnsupportedOperationException e) {
                return Files.createTempFile("reelharbour-package-", ".zip"); // not a POSIX file system
            }
        }
    }

    String fileName() {
        return fileName;
    }

    /** The file entries (folders left out) in central-directory order. */
    List<Entry> entries() {
        return entries;
    }

    /** The bytes of the first entry of that name, or null when there is no such file entry. */
    byte[] read(String entryName) throws IOException {
        Entry entry = firstByName.get(entryName);
        return entry == null ? null : read(entry);
    }

    /**
     * The bytes of an entry. Fails on an entry larger than 64 MiB, one whose method cannot be
     * read, and one whose data does not match its recorded size and CRC.
     */
    byte[] read(Entry entry) throws IOException {
        if (entry.size() > MAX_ENTRY_BYTES) throw new IOException(entry.name() + " is larger than 64 MiB");
        byte[] bytes;
        try (InputStream stream = reader.open(entry)) {
            bytes = stream.readNBytes((int) MAX_ENTRY_BYTES + 1);
        }
        if (bytes.length > MAX_ENTRY_BYTES) throw new IOException(entry.name() + " is larger than 64 MiB");
        if (entry.size() >= 0 && bytes.length != entry.size()) {
            throw new IOException(entry.name() + " is damaged: " + bytes.length + " bytes instead of " + entry.size());
        }
        CRC32 crc = new CRC32();
        crc.update(bytes);
        if (entry.crc() >= 0 && crc.getValue() != entry.crc()) {
            throw new IOException(entry.name() + " is damaged: its CRC does not match");
        }
        return bytes;
    }

    boolean has(String entryName) {
        return firstByName.containsKey(entryName);
    }

    @Override
    public void close() throws IOException {
        reader.close();
    }
}
