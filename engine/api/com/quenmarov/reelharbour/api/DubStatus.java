package com.quenmarov.reelharbour.api;

/** Whether a listed title is subtitled or dubbed. Written to JSON by its constant name. */
public enum DubStatus {
    Subbed, Dubbed, Both, None;

    /** The variant with exactly this name; any other text is {@link #None}. */
    public static DubStatus fromName(String name) {
        if (name != null) {
            for (DubStatus status : values()) {
                if (status != None && status.name().equals(name)) return status;
            }
        }
        return None;
    }
}
