package com.quenmarov.reelharbour.desktop;

import java.io.Closeable;
import java.io.IOException;
import java.util.List;

/**
 * One loaded generation of providers with the package copies and class loaders behind them.
 * Requests hold a reference while they use it; a set that has been replaced by a reload is
 * closed once its last request has finished.
 */
final class ProviderSet {
    private final List<LoadedProvider> providers; // immutable
    private final List<Closeable> resources; // package copies; closed once, under this
    private int users; // guarded by this
    private boolean retired; // guarded by this

    ProviderSet(List<LoadedProvider> providers, List<Closeable> resources) {
        this.providers = List.copyOf(providers);
        this.resources = List.copyOf(resources);
    }

    List<LoadedProvider> providers() {
        return providers;
    }

    /** The provider requested under exactly this name, or null. */
    LoadedProvider find(String name) {
        for (LoadedProvider provider : providers) {
            if (provider.name().equals(name)) return provider;
        }
        return null;
    }

    /** Takes a reference; false once the set has been closed (take the current one instead). */
    synchronized boolean acquire() {
        if (retired && users == 0) return false; // closed already
        users++;
        return true;
    }

    void release() {
        boolean close;
        synchronized (this) {
            users--;
            close = retired && users == 0;
        }
        if (close) closeResources();
    }

    /** Marks the set as replaced; it closes now or when its last user releases it. */
    void retire() {
        boolean close;
        synchronized (this) {
            if (retired) return;
            retired = true;
            close = users == 0;
        }
        if (close) closeResources();
    }

    private void closeResources() {
        for (Closeable resource : resources) {
            try {
                resource.close();
            } catch (IOException e) {
                Log.err("Closing a package copy failed: " + Log.describe(e));
            }
        }
    }
}
