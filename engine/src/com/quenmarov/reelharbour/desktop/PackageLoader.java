package com.quenmarov.reelharbour.desktop;

import com.fasterxml.jackson.databind.JsonNode;
import com.quenmarov.reelharbour.api.Http;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.ProviderContext;

import java.io.Closeable;
import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.ServiceLoader;

/**
 * Reads the plugins folder into a {@link ProviderSet}. Packages are the files directly in the
 * folder whose extension is exactly "rh3" or "jar", taken in file-name order. A package gives
 * its providers through a service registration for {@link Provider}, through a "scraper"
 * descriptor in its manifest, or both. A package that fails to load is skipped with a log line
 * and the others still load.
 */
final class PackageLoader {
    static final String SERVICE_ENTRY = "META-INF/services/" + Provider.class.getName();
    static final long LOAD_DEADLINE_SECONDS = 20;

    private final Http http;

    PackageLoader(Http http) {
        this.http = http;
    }

    /**
     * Loads every package of the folder. The packages load side by side, each on a thread of its
     * own with its own deadline; their providers are then taken in file-name order.
     */
    ProviderSet load(Path pluginsDir) {
        List<LoadedProvider> providers = new ArrayList<>();
        List<Closeable> resources = new ArrayList<>();
        Map<String, String> packageOfName = new HashMap<>(); // provider name -> its package file
        List<Path> paths = packagePaths(pluginsDir);
        List<PendingLoad> pending = new ArrayList<>();
        for (Path path : paths) pending.add(startLoad(path));
        for (int i = 0; i < paths.size(); i++) {
            String fileName = paths.get(i).getFileName().toString();
            Loaded loaded;
            try {
                loaded = pending.get(i).await();
            } catch (Exception | LinkageError | java.util.ServiceConfigurationError e) {
                Log.err("Skipped package " + fileName + ": " + Log.describe(e));
                continue;
            }
            int kept = 0;
            for (LoadedProvider provider : loaded.providers()) {
                String holder = packageOfName.putIfAbsent(provider.name(), fileName);
                if (holder != null) {
                    // A package may give several providers that fall back to its own name;
                    // only the first keeps it, and the note says whose it is.
                    Log.err("Skipped provider '" + provider.name() + "' of " + fileName + ": "
                            + (holder.equals(fileName) ? "an earlier provider of the same package has that name"
                                    : "another package already provides that name (" + holder + ")"));
                    continue;
                }
                providers.add(provider);
                kept++;
            }
            resources.add(loaded.packageFile());
            Log.out("Loaded " + fileName + ": " + kept + " provider(s)");
        }
        return new ProviderSet(providers, resources);
    }

    private record Loaded(PackageFile packageFile, List<LoadedProvider> providers) {
    }

    /**
     * Starts loading one package on a thread of its own. Its providers must start within
     * {@link #LOAD_DEADLINE_SECONDS} of that; a package that misses the deadline is skipped, and
     * its copy is closed when its start finally ends.
     */
    private PendingLoad startLoad(Path path) {
        Handover handover = new Handover();
        java.util.concurrent.FutureTask<Loaded> task = new java.util.concurrent.FutureTask<>(
                new java.util.concurrent.Callable<Loaded>() {
                    @Override
                    public Loaded call() throws Exception {
                        PackageFile packageFile = PackageFile.open(path);
                        List<LoadedProvider> providers;
                        try {
                            providers = loadPackage(packageFile);
                        } catch (Exception | Error e) {
                            closeQuietly(packageFile);
                            throw e;
                        }
                        return handover.offer(packageFile) ? new Loaded(packageFile, providers) : null;
                    }
                });
        Thread thread = new Thread(task, "load " + path.getFileName());
        thread.setDaemon(true);
        long deadline = System.nanoTime() + java.util.concurrent.TimeUnit.SECONDS.toNanos(LOAD_DEADLINE_SECONDS);
        thread.start();
        return new PendingLoad(task, thread, handover, deadline);
    }

    /** A package load under way and the time by which its providers must have started. */
    private record PendingLoad(java.util.concurrent.FutureTask<Loaded> task, Thread thread, Handover handover,
                               long deadlineNanos) {
        Loaded await() throws Exception {
            try {
                long left = Math.max(0, deadlineNanos - System.nanoTime());
                return task.get(left, java.util.concurrent.TimeUnit.NANOSECONDS);
            } catch (java.util.concurrent.TimeoutException e) {
                handover.abandon();
                thread.interrupt();
                throw new IOException("its providers did not start within " + LOAD_DEADLINE_SECONDS + " seconds");
            } catch (java.util.concurrent.ExecutionException e) {
                Throwable cause = e.getCause();
                if (cause instanceof Exception exception) throw exception;
                if (cause instanceof Error error) throw error;
                throw e;
            }
        }
    }

    /** Hands a loaded package's copy to the waiting loader, or closes it when the loader gave up. */
    private static final class Handover {
        private boolean abandoned; // guarded by this
        private PackageFile offered; // guarded by this

        synchronized boolean offer(PackageFile packageFile) {
            if (abandoned) {
                closeQuietly(packageFile);
                return false;
            }
            offered = packageFile;
            return true;
        }

        synchronized void abandon() {
            abandoned = true;
            if (offered != null) closeQuietly(offered);
        }
    }

    /** The package files of the folder in file-name order; none when the folder is missing. */
    static List<Path> packagePaths(Path pluginsDir) {
        List<Path> paths = new ArrayList<>();
        if (pluginsDir == null || !Files.isDirectory(pluginsDir)) return paths;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(pluginsDir)) {
            for (Path entry : entries) {
                if (isPackageName(entry.getFileName().toString()) && Files.isRegularFile(entry)) {
                    paths.add(entry);
                }
            }
        } catch (IOException | RuntimeException e) {
            Log.err("Cannot list plugins folder " + pluginsDir + ": " + Log.describe(e));
        }
        paths.sort(null);
        return paths;
    }

    /** True for "x.rh3" and "x.jar" (case-sensitive); ".rh3" alone has no extension. */
    static boolean isPackageName(String fileName) {
        int dot = fileName.lastIndexOf('.');
        if (dot <= 0) return false;
        String extension = fileName.substring(dot + 1);
        return extension.equals("rh3") || extension.equals("jar");
    }

    private List<LoadedProvider> loadPackage(PackageFile packageFile) throws Exception {
        PackageManifest manifest = PackageManifest.read(packageFile);
        ProviderContext context = new Context(http, manifest, packageFile.fileName());
        List<LoadedProvider> loaded = new ArrayList<>();
        if (packageFile.has(SERVICE_ENTRY)) {
            PackageClassLoader loader = new PackageClassLoader(packageFile, PackageLoader.class.getClassLoader());
            for (ServiceLoader.Provider<Provider> registered : ServiceLoader.load(Provider.class, loader)
                    .stream().toList()) {
                // The engine's own class path is the loader's parent; take only the package's classes.
                if (registered.type().getClassLoader() != loader) continue;
                Provider provider = registered.get();
                provider.init(context);
                loaded.add(LoadedProvider.of(provider, manifest.name(), packageFile.fileName()));
            }
            if (loaded.isEmpty()) throw new IOException("its service registration names no provider class");
        }
        JsonNode scraper = manifest.json().path("scraper");
        if (!scraper.isMissingNode()) {
            Provider provider = ScrapingProvider.fromDescriptor(manifest.name(), scraper, http);
            loaded.add(LoadedProvider.of(provider, manifest.name(), packageFile.fileName()));
        }
        if (loaded.isEmpty()) {
            throw new IOException("no provider: neither a service registration nor a \"scraper\" descriptor");
        }
        return loaded;
    }

    private static void closeQuietly(Closeable closeable) {
        try {
            closeable.close();
        } catch (IOException ignored) {
            // The copy is unlinked already; closing only frees the descriptor.
        }
    }

    private record Context(Http http, PackageManifest packageManifest, String fileName) implements ProviderContext {
        @Override
        public String packageName() {
            return packageManifest.name();
        }

        @Override
        public JsonNode manifest() {
            return packageManifest.json();
        }

        @Override
        public void log(String message) {
            Log.out("[" + packageManifest.name() + "] " + message);
        }
    }
}
