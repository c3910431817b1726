package com.quenmarov.reelharbour.api;

import com.fasterxml.jackson.databind.JsonNode;

/** What the engine gives a provider when it loads it. */
public interface ProviderContext {
    /** The engine's outbound HTTP helper; providers fetch through it only. */
    Http http();

    /** The name of the package the provider came from, as the system lists the package. */
    String packageName();

    /** The package's manifest, or a missing node when the package has none. */
    JsonNode manifest();

    /** Writes one log line, tagged with the package name, to the engine's output. */
    void log(String message);
}
