package com.quenmarov.reelharbour.api;

import java.util.Objects;

/**
 * One episode (or the single entry of a film). {@code data} is opaque to the system: it comes
 * back unchanged to {@link Provider#loadLinks}. Every other field but {@code episode} may be null.
 */
public record Episode(String name, Integer season, int episode, String data, String posterUrl,
                      Double rating, String description, String releaseDate, String dubStatus) {
    public Episode {
        Objects.requireNonNull(data, "Episode.data");
    }

    /** An episode with only its number, its data and a name. */
    public static Episode of(int episode, String data, String name) {
        return new Episode(name, null, episode, data, null, null, null, null, null);
    }
}
