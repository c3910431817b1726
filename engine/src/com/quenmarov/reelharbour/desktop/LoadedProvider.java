package com.quenmarov.reelharbour.desktop;

import com.quenmarov.reelharbour.api.Provider;
import com.quenmarov.reelharbour.api.TvType;

import java.util.ArrayList;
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
        List<String> typeNames = new ArrayList<>();
        if (types != null) {
            for (TvType type : types) typeNames.add(type.name());
        }
        String lang = provider.lang();
        return new LoadedProvider(name, mainUrl == null ? "" : mainUrl, List.copyOf(typeNames),
                provider.hasMainPage(), lang == null ? "" : lang, provider, packageFile);
    }
}
