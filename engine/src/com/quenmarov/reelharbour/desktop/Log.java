package com.quenmarov.reelharbour.desktop;

/** The engine's log: plain lines starting with the "[Engine]" tag. */
final class Log {
    private Log() {
    }

    static void out(String message) {
        synchronized (System.out) {
            System.out.println("[Engine] " + message);
            System.out.flush();
        }
    }

    static void err(String message) {
        synchronized (System.err) {
            System.err.println("[Engine] " + message);
            System.err.flush();
        }
    }

    /** An exception's message followed by its causes' messages, ": " between them. */
    static String describe(Throwable failure) {
        StringBuilder text = new StringBuilder();
        Throwable current = failure;
        String previous = null;
        for (int depth = 0; current != null && depth < 8; depth++, current = current.getCause()) {
            String message = current.getMessage();
            if (message == null || message.isBlank()) message = current.getClass().getSimpleName();
            // Wrappers often repeat their cause's text ("java.io.IOException: boom"); skip those.
            if (previous != null && previous.contains(message)) continue;
            if (text.length() > 0) text.append(": ");
            text.append(message);
            previous = message;
        }
        return text.toString();
    }
}
