package com.quenmarov.reelharbour.api;

/** The kind of a title. Written to JSON by its constant name. */
public enum TvType {
    Movie, TvSeries, Anime, AnimeMovie, AsianDrama, Cartoon, Documentary, LiveStream, Torrent, NSFW, Other;

    /** The variant with exactly this name; any other text is {@link #Other}. */
    public static TvType fromName(String name) {
        if (name != null) {
            for (TvType type : values()) {
                if (type != Other && type.name().equals(name)) return type;
            }
        }
        return Other;
    }
}
