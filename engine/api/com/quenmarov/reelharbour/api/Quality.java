package com.quenmarov.reelharbour.api;

/** Resolution class of a stream link. Written to JSON by its constant name. */
public enum Quality {
    Quality360p, Quality480p, Quality720p, Quality1080p, Quality4K, Auto, Unknown;

    /**
     * Reads a quality label as sites write it: an exact constant name, or a height such as
     * "1080p", "720", "4k", "2160p", or "auto". Anything else is {@link #Unknown}.
     */
    public static Quality fromLabel(String label) {
        if (label == null) return Unknown;
        String text = label.trim();
        for (Quality quality : values()) {
            if (quality.name().equals(text)) return quality;
        }
        String lower = text.toLowerCase(java.util.Locale.ROOT);
        if (lower.equals("auto")) return Auto;
        if (lower.equals("4k") || lower.equals("uhd")) return Quality4K;
        int digits = 0;
        while (digits < lower.length() && Character.isDigit(lower.charAt(digits)) && digits < 5) digits++;
        if (digits == 0) return Unknown;
        String rest = lower.substring(digits);
        if (!(rest.isEmpty() || rest.equals("p"))) return Unknown;
        int height = Integer.parseInt(lower.substring(0, digits));
        switch (height) {
            case 360: return Quality360p;
            case 480: return Quality480p;
            case 720: return Quality720p;
            case 1080: return Quality1080p;
            case 2160: return Quality4K;
            default: return Unknown;
        }
    }
}
