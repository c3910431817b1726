package com.quenmarov.reelharbour.enginetests.providers;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.ProviderContext;
import com.quenmarov.reelharbour.api.SearchResponse;

import java.util.List;

/** A test provider whose start-up fails: its package must be skipped. */
public final class FailingInitProvider implements Provider {
    @Override
    public void init(ProviderContext context) {
        throw new IllegalStateException("cannot start");
    }

    @Override
    public String mainUrl() {
        return "https://failing.invalid";
    }

    @Override
    public List<SearchResponse> search(String query) {
        return List.of();
    }

    @Override
    public LoadResponse load(String url) {
        throw new IllegalStateException("unreachable");
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) {
        return List.of();
    }
}
