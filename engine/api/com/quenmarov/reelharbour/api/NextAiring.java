package com.quenmarov.reelharbour.api;

/** When the next episode airs; {@code unixTime} in seconds. {@code season} may be null. */
public record NextAiring(int episode, long unixTime, Integer season) {
}
