package com.quenmarov.reelharbour.enginetests;

import java.util.Objects;

/** Counts passed and failed checks and prints each failure with what was seen. */
final class Check {
    private int passed;
    private int failed;

    void that(String what, boolean condition) {
        that(what, condition, "");
    }

    void that(String what, boolean condition, Object seen) {
        if (condition) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what + (seen == null || seen.toString().isEmpty() ? "" : " (seen: " + seen + ")"));
        }
    }

    void equal(String what, Object expected, Object actual) {
        that(what + ": expected " + expected, Objects.equals(expected, actual), actual);
    }

    int failed() {
        return failed;
    }

    String summary() {
        return passed + " passed, " + failed + " failed";
    }
}
