package com.quenmarov.reelharbour.desktop;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.HomePageList;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.SearchResponse;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Future;

/**
 * The bodies of the engine's endpoints. A request naming a provider goes to the provider of
 * exactly that name (404 when there is none); without a name, search and main page ask every
 * provider at once and leave out the ones that fail. A provider that throws is answered with
 * status 500 and its message as plain text.
 */
final class EngineApi {
    private final ProviderLibrary library;
    private final ProviderCalls calls;

    EngineApi(ProviderLibrary library, ProviderCalls calls) {
        this.library = library;
        this.calls = calls;
    }

    EngineServer.Reply providers() throws ProviderCalls.Failure {
        return json(run(() -> library.withCurrent(set -> set.providers().isEmpty() ? EMPTY_ARRAY
                : RecordWriter.toJson(null, w -> w.providers(set.providers())))));
    }

    EngineServer.Reply reload() throws ProviderCalls.Failure {
        int count = library.reload();
        Log.out("Reloaded packages: " + count + " provider(s)");
        return providers();
    }

    EngineServer.Reply search(InputStream stream) throws ProviderCalls.Failure {
        RequestBody body = RequestBody.read(stream);
        String query = body.requiredText("query");
        String provider = body.optionalText("provider");
        if (provider != null) {
            return json(calls.call("Search in " + provider, () -> library.withCurrent(set -> {
                LoadedProvider p = named(set, provider);
                List<SearchResponse> results = p.provider().search(query);
                return RecordWriter.toJson(p.name(), w -> w.searchResponses(results));
            })));
        }
        return json(run(() -> library.withCurrent(set -> joinArrays(everyProvider(set, set.providers(), "search",
                p -> {
                    List<SearchResponse> results = p.provider().search(query);
                    return RecordWriter.toJson(p.name(), w -> w.searchResponses(results));
                })))));
    }

    EngineServer.Reply mainPage(InputStream stream) throws ProviderCalls.Failure {
        RequestBody body = RequestBody.read(stream);
        int page = body.requiredInt("page");
        String provider = body.optionalText("provider");
        if (provider != null) {
            return json(calls.call("Main page of " + provider, () -> library.withCurrent(set -> {
                LoadedProvider p = named(set, provider);
                List<HomePageList> shelves = p.provider().mainPage(page);
                return RecordWriter.toJson(p.name(), w -> shelves(w, shelves));
            })));
        }
        return json(run(() -> library.withCurrent(set -> {
            List<LoadedProvider> withMainPage = set.providers().stream().filter(LoadedProvider::hasMainPage).toList();
            return joinArrays(everyProvider(set, withMainPage, "main page", p -> {
                List<HomePageList> shelves = p.provider().mainPage(page);
                return RecordWriter.toJson(p.name(), w -> shelves(w, shelves));
            }));
        })));
    }

    EngineServer.Reply load(InputStream stream) throws ProviderCalls.Failure {
        RequestBody body = RequestBody.read(stream);
        String provider = body.requiredText("provider");
        String url = body.requiredText("url");
        return json(calls.call("Loading from " + provider, () -> library.withCurrent(set -> {
            LoadedProvider p = named(set, provider);
            LoadResponse response = p.provider().load(url);
            return RecordWriter.toJson(p.name(), w -> w.loadResponse(response));
        })));
    }

    EngineServer.Reply loadLinks(InputStream stream) throws ProviderCalls.Failure {
        RequestBody body = RequestBody.read(stream);
        String provider = body.requiredText("provider");
        String data = body.requiredText("data");
        return json(calls.call("Links from " + provider, () -> library.withCurrent(set -> {
            LoadedProvider p = named(set, provider);
            List<ExtractorLink> links = p.provider().loadLinks(data);
            return RecordWriter.toJson(p.name(), w -> w.extractorLinks(links));
        })));
    }

    /** One provider's part of an every-provider request: its records as a JSON array. */
    private interface PerProvider {
        byte[] run(LoadedProvider provider) throws Exception;
    }

    /**
     * Asks every provider at once, within one deadline; a provider that fails, returns records
     * that cannot be written, or misses the deadline contributes nothing and is logged.
     */
    private List<byte[]> everyProvider(ProviderSet set, List<LoadedProvider> providers, String what,
                                       PerProvider work) {
        List<ProviderCalls.Work<byte[]>> pieces = new ArrayList<>();
        for (LoadedProvider provider : providers) {
            pieces.add(() -> {
                // Hold the set for this piece too: it may outlive the request that started it.
                if (!set.acquire()) return EMPTY_ARRAY;
                try {
                    return work.run(provider);
                } finally {
                    set.release();
                }
            });
        }
        long deadline = System.currentTimeMillis() + ProviderCalls.DEADLINE_MILLIS - 1000;
        List<Future<byte[]>> futures = calls.startAll(pieces);
        List<byte[]> results = new ArrayList<>();
        for (int i = 0; i < futures.size(); i++) {
            String name = providers.get(i).name();
            try {
                results.add(ProviderCalls.await(what + " of " + name, futures.get(i), deadline));
            } catch (ProviderCalls.Failure failure) {
                Log.err("Left out " + name + " from " + what + ": " + failure.getMessage());
            }
        }
        return results;
    }

    private static final byte[] EMPTY_ARRAY = {'[', ']'};

    /** Joins JSON arrays (as written by {@link RecordWriter}) into one array, in order. */
    static byte[] joinArrays(List<byte[]> arrays) {
        java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
        out.write('[');
        boolean first = true;
        for (byte[] array : arrays) {
            if (array.length <= 2) continue; // "[]"
            if (!first) out.write(',');
            out.write(array, 1, array.length - 2);
            first = false;
        }
        out.write(']');
        return out.toByteArray();
    }

    private static void shelves(RecordWriter w, List<HomePageList> shelves) throws IOException {
        if (shelves == null) throw new IOException("Provider returned no main page list");
        w.startArray();
        for (HomePageList shelf : shelves) w.homePageList(shelf);
        w.endArray();
    }

    private static LoadedProvider named(ProviderSet set, String name) throws ProviderCalls.Failure {
        LoadedProvider provider = set.find(name);
        if (provider == null) throw new ProviderCalls.Failure(404, "Provider not found: " + name);
        return provider;
    }

    private <T> T run(ProviderCalls.Work<T> work) throws ProviderCalls.Failure {
        return calls.call("Request", work);
    }

    private static EngineServer.Reply json(byte[] body) {
        return EngineServer.Reply.json(body);
    }
}
