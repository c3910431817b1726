package com.quenmarov.reelharbour.api;

import java.util.List;

/**
 * A content provider served by the engine. Packages register implementations through
 * {@code META-INF/services/com.quenmarov.reelharbour.api.Provider}; each needs a public
 * no-argument constructor. A method that throws is answered to the caller with a failure
 * status and the exception's message.
 */
public interface Provider {
    /** Called once after construction, before any other method. */
    default void init(ProviderContext context) throws Exception {
    }

    /**
     * The name the provider is listed and requested under. Null (the default) uses the
     * package's name, which is what pairs the provider with its installed package.
     */
    default String name() {
        return null;
    }

    /** The provider's site address. */
    String mainUrl();

    /** Language code of the provider's content. */
    default String lang() {
        return "en";
    }

    default List<TvType> supportedTypes() {
        return List.of();
    }

    default boolean hasMainPage() {
        return false;
    }

    List<SearchResponse> search(String query) throws Exception;

    /** The shelves of main page {@code page} (1 for the first). */
    default List<HomePageList> mainPage(int page) throws Exception {
        return List.of();
    }

    /** The details of the title whose listing {@code url} was given. */
    LoadResponse load(String url) throws Exception;

    /** The stream links of an episode's (or film's) {@code data}. */
    List<ExtractorLink> loadLinks(String data) throws Exception;
}
