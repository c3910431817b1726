package com.quenmarov.reelharbour.samples;

/**
 * The sample package's misbehaving providers are for search tests only: they are listed only
 * when REELHARBOUR_SAMPLE_FAULTS is "1". Otherwise they name no name of their own, so the engine
 * lists them under the package's name, which Sample Java already holds, and skips them.
 */
final class SampleFaults {
    private SampleFaults() {
    }

    static boolean enabled() {
        return "1".equals(System.getenv("REELHARBOUR_SAMPLE_FAULTS"));
    }

    static String siteUrl() {
        String configured = System.getenv("REELHARBOUR_SAMPLE_SITE_URL");
        String url = configured == null || configured.isBlank() ? "http://127.0.0.1:8089" : configured.trim();
        while (url.endsWith("/")) url = url.substring(0, url.length() - 1);
        return url;
    }
}
