package com.quenmarov.reelharbour.enginetests;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;

import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * The sample web site on 127.0.0.1, served from engine/samples/site: "/x/y" is "x/y.html" when
 * that exists, else the file "x/y"; "/" is index.html. Besides the files: "/gate" answers only
 * once the test opens it, "/fail" always answers 500 and "/huge" sends 17 MiB. Every request's path and query is
 * recorded.
 */
final class FixtureSite implements AutoCloseable {
    private final HttpServer server;
    private final Path root;
    private final CountDownLatch gate = new CountDownLatch(1);
    final List<String> requests = new CopyOnWriteArrayList<>();

    FixtureSite(Path root) throws IOException {
        this.root = root.toAbsolutePath().normalize();
        server = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), 0), 16);
        server.createContext("/", this::serve);
        server.setExecutor(Executors.newCachedThreadPool(task -> {
            Thread thread = new Thread(task, "fixture-site");
            thread.setDaemon(true);
            return thread;
        }));
        server.start();
    }

    String url() {
        return "http://127.0.0.1:" + server.getAddress().getPort();
    }

    void openGate() {
        gate.countDown();
    }

    private void serve(HttpExchange exchange) throws IOException {
        try (exchange) {
            String path = exchange.getRequestURI().getPath();
            String query = exchange.getRequestURI().getQuery();
            requests.add(query == null ? path : path + "?" + query);
            if (path.equals("/gate")) {
                boolean open;
                try {
                    open = gate.await(120, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    open = false;
                }
                reply(exchange, open ? 200 : 503, "text/plain", "gate".getBytes(StandardCharsets.UTF_8));
                return;
            }
            if (path.equals("/huge")) {
                // 17 MiB, over the engine's cap on fetched bodies.
                exchange.getResponseHeaders().set("Content-Type", "text/html");
                exchange.sendResponseHeaders(200, 0);
                byte[] chunk = new byte[1024 * 1024];
                try (OutputStream out = exchange.getResponseBody()) {
                    for (int i = 0; i < 17; i++) out.write(chunk);
                } catch (IOException closedEarly) {
                    // The engine stops reading at its cap.
                }
                return;
            }
            if (path.equals("/fail")) {
                reply(exchange, 500, "text/plain", "failing on purpose".getBytes(StandardCharsets.UTF_8));
                return;
            }
            Path file = resolve(path);
            if (file == null) {
                reply(exchange, 404, "text/plain", "not found".getBytes(StandardCharsets.UTF_8));
                return;
            }
            String type = file.toString().endsWith(".json") ? "application/json" : "text/html; charset=utf-8";
            reply(exchange, 200, type, Files.readAllBytes(file));
        }
    }

    private Path resolve(String path) {
        String relative = path.equals("/") ? "index" : path.substring(1);
        Path html = root.resolve(relative + ".html").normalize();
        if (html.startsWith(root) && Files.isRegularFile(html)) return html;
        Path plain = root.resolve(relative).normalize();
        if (plain.startsWith(root) && Files.isRegularFile(plain)) return plain;
        return null;
    }

    private static void reply(HttpExchange exchange, int status, String type, byte[] body) throws IOException {
        exchange.getResponseHeaders().set("Content-Type", type);
        exchange.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(body);
        }
    }

    @Override
    public void close() {
        gate.countDown();
        server.stop(0);
    }
}
