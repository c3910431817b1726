package com.quenmarov.reelharbour.desktop;

/** Numbers read out of page text with a scanner: "2019", "Episode 12", "8.5/10". */
final class Numbers {
    private Numbers() {
    }

    /** The first run of digits (with a "-" right before it) as a 32-bit integer, or null. */
    static Integer firstInteger(String text) {
        if (text == null) return null;
        int start = firstDigit(text);
        if (start < 0) return null;
        int end = start;
        while (end < text.length() && isAsciiDigit(text.charAt(end))) end++;
        if (start > 0 && text.charAt(start - 1) == '-') start--;
        try {
            return Integer.parseInt(text.substring(start, end));
        } catch (NumberFormatException tooLarge) {
            return null;
        }
    }

    /** The first decimal number ("8", "8.5") in the text, or null. */
    static Double firstDecimal(String text) {
        if (text == null) return null;
        int start = firstDigit(text);
        if (start < 0) return null;
        int end = start;
        while (end < text.length() && isAsciiDigit(text.charAt(end))) end++;
        if (end + 1 < text.length() && text.charAt(end) == '.' && isAsciiDigit(text.charAt(end + 1))) {
            end++;
            while (end < text.length() && isAsciiDigit(text.charAt(end))) end++;
        }
        if (start > 0 && text.charAt(start - 1) == '-') start--;
        if (end - start > 40) return null;
        double value = Double.parseDouble(text.substring(start, end));
        return Double.isFinite(value) ? value : null;
    }

    private static int firstDigit(String text) {
        for (int i = 0; i < text.length(); i++) {
            if (isAsciiDigit(text.charAt(i))) return i;
        }
        return -1;
    }

    private static boolean isAsciiDigit(char c) {
        return c >= '0' && c <= '9';
    }
}
