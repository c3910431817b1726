package com.quenmarov.reelharbour.samples;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.TvType;

import java.util.List;

/** A provider whose every request fails: "Sample Java Failing" (see {@link SampleFaults}). */
public final class SampleFailingProvider implements Provider {
    static final String NAME = "Sample Java Failing";

    @Override
    public String name() {
        return SampleFaults.enabled() ? NAME : null;
    }

    @Override
    public String mainUrl() {
        return SampleFaults.siteUrl();
    }

    @Override
    public List<TvType> supportedTypes() {
        return List.of(TvType.Movie);
    }

    @Override
    public List<SearchResponse> search(String query) {
        throw new IllegalStateException(NAME + " cannot search for " + query);
    }

    @Override
    public LoadResponse load(String url) {
        throw new IllegalStateException(NAME + " cannot load " + url);
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) {
        throw new IllegalStateException(NAME + " has no links for " + data);
    }
}
