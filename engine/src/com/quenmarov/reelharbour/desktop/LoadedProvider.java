package com.quenmarov.reelharbour.desktop;

import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.TvType;

import java.util.List;

/**
 * A provider as the engine serves it: the name it is requested under and its listing facts,
 * read once when its package loaded.
 */
record LoadedProvider(String name, String mainUrl, List<String> supportedTypes, boolean hasMainPage,
                      String lang, Provider provider, String packageFile) {

    static LoadedProvider of(Provider provider, String packageName, String packageFile) {
        String own = provider.name();
        String name = own == null || own.isBlank() ? packageName : own;
        String mainUrl = provider.mainUrl();
        List<TvType> types = provider.supportedTypes();
        String lang = provider.lang();
        return new LoadedProvider(name, mainUrl == null ? "" : mainUrl,
                types == null ? List.of() : types.stream().map(TvType::name).toList(),
                provider.hasMainPage(), lang == null ? "" : lang, provider, packageFile);
    }
}
