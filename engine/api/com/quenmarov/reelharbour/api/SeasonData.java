package com.quenmarov.reelharbour.api;

/** A season's number and how it is shown. {@code name} and {@code displaySeason} may be null. */
public record SeasonData(int season, String name, Integer displaySeason) {
}
