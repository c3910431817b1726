package com.quenmarov.reelharbour.desktop;

import java.io.IOException;

/**
 * Entry point of the extension engine: serves the providers of the packages in the plugins
 * folder over HTTP on 127.0.0.1. The server answers at once; packages load in the background
 * and the provider list stays empty until they have.
 */
public final class MainKt {
    private MainKt() {
    }

    public static void main(String[] args) {
        Options options;
        try {
            options = Options.parse(args);
        } catch (Options.UsageError e) {
            System.err.println("[Engine] " + e.getMessage());
            System.err.println(Options.usage());
            System.exit(2);
            return;
        }
        ProviderLibrary library = new ProviderLibrary(options.pluginsDir(), new SafeHttp());
        EngineServer server;
        try {
            server = EngineServer.start(options.port(), library);
        } catch (IOException e) {
            Log.err("Cannot listen on 127.0.0.1:" + options.port() + ": " + Log.describe(e));
            System.exit(1);
            return;
        }
        Log.out("Listening on http://127.0.0.1:" + server.port());
        Thread loader = new Thread(library::loadInitial, "package-loader");
        loader.setDaemon(true);
        loader.start();
    }
}
