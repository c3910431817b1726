package com.quenmarov.reelharbour.api;

import java.util.Objects;

/** One cast member. {@code role} and {@code image} may be null. */
public record Actor(String name, String role, String image) {
    public Actor {
        Objects.requireNonNull(name, "Actor.name");
    }
}
