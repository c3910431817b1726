package com.quenmarov.reelharbour.desktop;

import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

/**
 * The providers currently served. Starts empty; the first load and every reload build a whole
 * new {@link ProviderSet} and swap it in at once, so a request sees either the old set or the
 * new one, never a mixture. Loads run one at a time.
 */
final class ProviderLibrary {
    private final Path pluginsDir; // immutable
    private final SafeHttp http; // immutable
    private final PackageLoader loader; // immutable
    private final AtomicReference<ProviderSet> current =
            new AtomicReference<>(new ProviderSet(List.of(), List.of()));
    private final Object loadLock = new Object(); // serialises loads and swaps

    ProviderLibrary(Path pluginsDir, SafeHttp http) {
        this.pluginsDir = pluginsDir;
        this.http = http;
        this.loader = new PackageLoader(http);
    }

    /** The start-up load, run on its own thread while the server already answers. */
    void loadInitial() {
        Log.out("Loading packages from " + (pluginsDir == null ? "(no plugins folder)" : pluginsDir));
        int count = reload();
        Log.out("Packages loaded: " + count + " provider(s)");
        Warmup.startRequests(http);
    }

    /** Reads the plugins folder again and swaps in the result; answers the provider count. */
    int reload() {
        synchronized (loadLock) {
            ProviderSet fresh = loader.load(pluginsDir);
            ProviderSet old = current.getAndSet(fresh);
            old.retire();
            return fresh.providers().size();
        }
    }

    /** Work on one provider set. */
    interface SetWork<T> {
        T run(ProviderSet set) throws Exception;
    }

    /** Runs {@code work} with the current set held, so a reload cannot close it meanwhile. */
    <T> T withCurrent(SetWork<T> work) throws Exception {
        while (true) {
            ProviderSet set = current.get();
            if (!set.acquire()) continue; // replaced just now: take the new one
            try {
                return work.run(set);
            } finally {
                set.release();
            }
        }
    }
}
