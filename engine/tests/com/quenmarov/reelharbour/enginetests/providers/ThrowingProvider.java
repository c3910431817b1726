package com.quenmarov.reelharbour.enginetests.providers;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.HomePageList;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.ProviderContext;
import com.quenmarov.reelharbour.api.SearchResponse;

import java.util.List;
import java.util.Map;

/** A test provider that fails in every way a provider can. */
public final class ThrowingProvider implements Provider {
    private ProviderContext context;

    @Override
    public void init(ProviderContext context) {
        this.context = context;
    }

    @Override
    public String mainUrl() {
        return "https://thrower.invalid";
    }

    @Override
    public boolean hasMainPage() {
        return true;
    }

    @Override
    public List<SearchResponse> search(String query) {
        throw new IllegalStateException("search exploded");
    }

    @Override
    public List<HomePageList> mainPage(int page) {
        throw new UnsupportedOperationException("no shelves today");
    }

    /** Fetches whatever it is given: the engine's HTTP helper must refuse non-web schemes. */
    @Override
    public LoadResponse load(String url) throws Exception {
        context.http().get(url, Map.of());
        throw new IllegalStateException("fetch of " + url + " was not refused");
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) {
        return null;
    }
}
