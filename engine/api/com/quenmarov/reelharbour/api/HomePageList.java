package com.quenmarov.reelharbour.api;

import java.util.List;
import java.util.Objects;

/** One named shelf of a provider's main page. */
public record HomePageList(String name, List<SearchResponse> list, boolean isHorizontal) {
    public HomePageList {
        Objects.requireNonNull(name, "HomePageList.name");
        list = list == null ? List.of() : List.copyOf(list);
    }
}
