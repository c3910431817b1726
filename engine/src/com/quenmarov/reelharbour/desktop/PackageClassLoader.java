package com.quenmarov.reelharbour.desktop;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;
import java.util.Collections;
import java.util.Enumeration;

/**
 * One package's class loader: classes and resources come from the package's private copy, and
 * everything else (the provider interface, Jackson, jsoup, the JDK) from the engine. Each
 * package gets its own, so packages cannot see each other's classes.
 */
final class PackageClassLoader extends ClassLoader {
    static {
        registerAsParallelCapable();
    }

    private final PackageFile packageFile;
    private final URLStreamHandler resourceHandler = new URLStreamHandler() {
        @Override
        protected URLConnection openConnection(URL url) {
            return new URLConnection(url) {
                @Override
                public void connect() {
                }

                @Override
                public InputStream getInputStream() throws IOException {
                    byte[] bytes = packageFile.read(url.getPath().substring(1));
                    if (bytes == null) throw new IOException("no such entry: " + url.getPath());
                    return new ByteArrayInputStream(bytes);
                }
            };
        }
    };

    PackageClassLoader(PackageFile packageFile, ClassLoader parent) {
        super("package " + packageFile.fileName(), parent);
        this.packageFile = packageFile;
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        String entry = name.replace('.', '/') + ".class";
        byte[] bytes;
        try {
            bytes = packageFile.read(entry);
        } catch (IOException e) {
            throw new ClassNotFoundException(name + ": " + e.getMessage(), e);
        }
        if (bytes == null) throw new ClassNotFoundException(name);
        return defineClass(name, bytes, 0, bytes.length);
    }

    @Override
    protected URL findResource(String name) {
        if (!packageFile.has(name)) return null;
        try {
            return new URL("rhpkg", "", -1, "/" + name, resourceHandler);
        } catch (MalformedURLException e) {
            throw new UncheckedIOException(e);
        }
    }

    @Override
    protected Enumeration<URL> findResources(String name) {
        URL url = findResource(name);
        return url == null ? Collections.emptyEnumeration() : Collections.enumeration(java.util.List.of(url));
    }
}
