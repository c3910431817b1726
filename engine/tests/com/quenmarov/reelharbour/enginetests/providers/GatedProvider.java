package com.quenmarov.reelharbour.enginetests.providers;

import com.quenmarov.reelharbour.api.ExtractorLink;
import com.quenmarov.reelharbour.api.LoadResponse;
import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.ProviderContext;
import com.quenmarov.reelharbour.api.SearchResponse;
import com.quenmarov.reelharbour.api.TvType;

import java.util.List;

/**
 * A test provider whose start-up waits for the fixture site's "/gate" to answer, so the test
 * can look at the engine while its packages are still loading.
 */
public final class GatedProvider implements Provider {
    private String site;

    @Override
    public void init(ProviderContext context) throws Exception {
        site = System.getenv("REELHARBOUR_SAMPLE_SITE_URL");
        context.http().getText(site + "/gate");
    }

    @Override
    public String mainUrl() {
        return site;
    }

    @Override
    public List<SearchResponse> search(String query) {
        // api_name left null: the engine fills in the provider's name.
        return List.of(SearchResponse.builder("Gate: " + query, site + "/gate-item", TvType.Other).build());
    }

    @Override
    public LoadResponse load(String url) {
        return LoadResponse.builder("Gate", url, TvType.Other).build();
    }

    @Override
    public List<ExtractorLink> loadLinks(String data) {
        return List.of();
    }
}
