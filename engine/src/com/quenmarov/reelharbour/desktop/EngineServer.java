package com.quenmarov.reelharbour.desktop;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.Executors;

/**
 * The engine's HTTP server on 127.0.0.1. Every request must name this server in its Host
 * header (127.0.0.1:port or localhost:port) and carry no Origin header; anything else is
 * refused with 403, so web pages cannot reach the engine through the browser.
 */
final class EngineServer {
    /** One endpoint: its method and the code that answers it. */
    private record Route(String method, Handler handler) {
    }

    interface Handler {
        Reply handle(InputStream body) throws ProviderCalls.Failure;
    }

    /** A reply: status, content type and body. */
    record Reply(int status, String contentType, byte[] body) {
        static Reply json(byte[] body) {
            return new Reply(200, "application/json; charset=utf-8", body);
        }

        static Reply text(int status, String text) {
            return new Reply(status, "text/plain; charset=utf-8", text.getBytes(StandardCharsets.UTF_8));
        }
    }

    private final HttpServer server;
    private final int port;
    private final Map<String, Route> routes;

    private EngineServer(HttpServer server, EngineApi api) {
        this.server = server;
        this.port = server.getAddress().getPort();
        this.routes = Map.of(
                "/health", new Route("GET", body -> Reply.text(200, "ok")),
                "/providers", new Route("GET", body -> api.providers()),
                "/reload", new Route("POST", body -> api.reload()),
                "/search", new Route("POST", api::search),
                "/main_page", new Route("POST", api::mainPage),
                "/load", new Route("POST", api::load),
                "/load_links", new Route("POST", api::loadLinks));
    }

    static EngineServer start(int port, ProviderLibrary library) throws IOException {
        HttpServer http = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), port), 64);
        EngineServer engine = new EngineServer(http, new EngineApi(library, new ProviderCalls()));
        http.createContext("/", engine::serve);
        http.setExecutor(Executors.newCachedThreadPool(task -> {
            Thread thread = new Thread(task, "http");
            thread.setDaemon(false);
            return thread;
        }));
        http.start();
        return engine;
    }

    int port() {
        return port;
    }

    private void serve(HttpExchange exchange) {
        try (exchange) {
            Reply reply;
            try {
                reply = answer(exchange);
            } catch (ProviderCalls.Failure failure) {
                reply = Reply.text(failure.status, failure.getMessage());
            } catch (RuntimeException | Error e) {
                Log.err("Request " + exchange.getRequestURI().getPath() + " failed: " + Log.describe(e));
                reply = Reply.text(500, Log.describe(e));
            }
            send(exchange, reply);
        } catch (IOException e) {
            // The client went away while the reply was being sent; nothing more to do.
        }
    }

    private Reply answer(HttpExchange exchange) throws ProviderCalls.Failure {
        String refusal = refusal(exchange);
        if (refusal != null) return Reply.text(403, refusal);
        Route route = routes.get(exchange.getRequestURI().getPath());
        if (route == null) return Reply.text(404, "No such endpoint: " + exchange.getRequestURI().getPath());
        if (!route.method().equals(exchange.getRequestMethod())) {
            exchange.getResponseHeaders().set("Allow", route.method());
            return Reply.text(405, exchange.getRequestURI().getPath() + " takes " + route.method() + " only");
        }
        return route.handler().handle(exchange.getRequestBody());
    }

    /** Why the request is refused, or null when it may be served. */
    private String refusal(HttpExchange exchange) {
        if (exchange.getRequestHeaders().containsKey("Origin")) return "Requests with an Origin header are refused";
        java.util.List<String> hosts = exchange.getRequestHeaders().get("Host");
        if (hosts == null || hosts.size() != 1) return "Request without a single Host header refused";
        String host = hosts.get(0).trim().toLowerCase(Locale.ROOT);
        if (host.equals("127.0.0.1:" + port) || host.equals("localhost:" + port)) return null;
        return "Request for a foreign host refused";
    }

    private static void send(HttpExchange exchange, Reply reply) throws IOException {
        exchange.getResponseHeaders().set("Content-Type", reply.contentType());
        exchange.getResponseHeaders().set("Cache-Control", "no-store");
        byte[] body = reply.body();
        exchange.sendResponseHeaders(reply.status(), body.length == 0 ? -1 : body.length);
        if (body.length > 0) {
            try (OutputStream out = exchange.getResponseBody()) {
                out.write(body);
            }
        }
    }
}
