package com.quenmarov.reelharbour.desktop;

import java.io.IOException;

/**
 * Entry point of the extension engine: serves the providers of the packages in the plugins
 * folder over HTTP on 127.0.0.1. The server answers as soon as it is open; packages load in the
 * background and the provider list stays empty until they have.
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
        // Start-up work runs side by side: the libraries the packages need are loaded on a
        // thread of their own while the packages are read on another and the server opens
        // here. The provider list is empty until the packages have loaded.
        Warmup.startLibraries();
        ProviderLibrary library = new ProviderLibrary(options.pluginsDir(), new SafeHttp());
        Thread loader = new Thread("package-loader") {
            @Override
            public void run() {
                library.loadInitial();
            }
        };
        loader.setDaemon(true);
        loader.start();
        EngineServer server;
        try {
            server = EngineServer.start(options.port(), library);
        } catch (IOException e) {
            Log.err("Cannot listen on 127.0.0.1:" + options.port() + ": " + Log.describe(e));
            System.exit(1);
            return;
        }
        Log.out("Listening on http://127.0.0.1:" + server.port());
    }
}
