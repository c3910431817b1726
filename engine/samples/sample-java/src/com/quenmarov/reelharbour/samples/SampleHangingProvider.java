package com.quenmarov.reelharbour.samples;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.TvType;

import java.util.List;

/**
 * A provider whose search answers only after 30 seconds, with one title ("Too Late"):
 * "Sample Java Hanging" (see {@link SampleFaults}).
 */
public final class SampleHangingProvider implements Provider {
    static final String NAME = "Sample Java Hanging";
    static final long SEARCH_DELAY_MILLIS = 30_000;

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
    public List<SearchResponse> search(String query) throws InterruptedException {
        Thread.sleep(SEARCH_DELAY_MILLIS);
        return List.of(SearchResponse.builder("Too Late", mainUrl() + "/api/title/too-late.json", TvType.Movie).build());
    }

    @Override
    public LoadResponse load(String url) {
        throw new IllegalStateException(NAME + " loads nothing");
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) {
        throw new IllegalStateException(NAME + " has no links");
    }
}
