package com.quenmarov.reelharbour.desktop;

import java.nio.file.Path;

/**
 * The engine's command line: "--server", "--port" N (0 lets the system choose) and
 * "--plugins-dir" PATH. Without a plugins folder the engine serves no providers.
 */
record Options(boolean server, int port, Path pluginsDir) {
    static final int DEFAULT_PORT = 45732;

    static final class UsageError extends Exception {
        UsageError(String message) {
            super(message);
        }
    }

    static Options parse(String[] args) throws UsageError {
        boolean server = false;
        int port = DEFAULT_PORT;
        Path pluginsDir = null;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            switch (arg) {
                case "--server":
                    server = true;
                    break;
                case "--port":
                    port = parsePort(valueAfter(args, i++));
                    break;
                case "--plugins-dir":
                    String dir = valueAfter(args, i++);
                    if (dir.isEmpty()) throw new UsageError("--plugins-dir needs a folder");
                    pluginsDir = Path.of(dir);
                    break;
                default:
                    throw new UsageError("unknown argument: " + arg);
            }
        }
        if (!server) throw new UsageError("nothing to do without --server");
        return new Options(server, port, pluginsDir);
    }

    private static String valueAfter(String[] args, int index) throws UsageError {
        if (index + 1 >= args.length) throw new UsageError(args[index] + " needs a value");
        return args[index + 1];
    }

    private static int parsePort(String text) throws UsageError {
        int port;
        try {
            port = Integer.parseInt(text);
        } catch (NumberFormatException e) {
            throw new UsageError("invalid port: " + text);
        }
        if (port < 0 || port > 65535) throw new UsageError("invalid port: " + text);
        return port;
    }

    static String usage() {
        return "usage: java -cp android-stubs.jar:engine.jar com.quenmarov.reelharbour.desktop.MainKt"
                + " --server [--port N] [--plugins-dir PATH]";
    }
}
