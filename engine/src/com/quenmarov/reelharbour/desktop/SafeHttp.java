package com.quenmarov.reelharbour.desktop;

import com.quenmarov.reelharbour.api.FetchResponse;
import com.quenmarov.reelharbour.api.Http;

import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.net.URI;
import java.net.URISyntaxException;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.net.http.HttpTimeoutException;
import java.time.Duration;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * The providers' outbound HTTP: http and https only, the JDK's certificate checks, a request
 * time-out below the back end's 35-second limit on engine requests, and a cap on body size.
 */
final class SafeHttp implements Http {
    static final Duration CONNECT_TIMEOUT = Duration.ofSeconds(10);
    static final Duration REQUEST_TIMEOUT = Duration.ofSeconds(30);
    static final int MAX_BODY_BYTES = 16 * 1024 * 1024;
    static final String USER_AGENT =
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";

    // Built on first use: its TLS set-up reads the certificate store, which would hold up the
    // engine's start.
    private volatile HttpClient client; // set once, under this

    /** The shared client, built on the first call. */
    HttpClient prepare() {
        HttpClient built = client;
        if (built != null) return built;
        synchronized (this) {
            if (client == null) {
                client = HttpClient.newBuilder()
                        .connectTimeout(CONNECT_TIMEOUT)
                        .followRedirects(HttpClient.Redirect.NORMAL)
                        .build();
            }
            return client;
        }
    }

    @Override
    public FetchResponse get(String url, Map<String, String> headers) throws IOException {
        return send(url, headers, "GET", null, null);
    }

    @Override
    public FetchResponse post(String url, Map<String, String> headers, String contentType, byte[] body)
            throws IOException {
        return send(url, headers, "POST", contentType, body == null ? new byte[0] : body);
    }

    /** The URL as a URI when its scheme is http or https and it names a host; throws otherwise. */
    static URI checkedUri(String url) throws IOException {
        if (url == null) throw new IOException("Refused to fetch: no URL");
        URI uri;
        try {
            uri = new URI(url);
        } catch (URISyntaxException e) {
            throw new IOException("Refused to fetch invalid URL: " + url);
        }
        String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
        if (!scheme.equals("http") && !scheme.equals("https")) {
            throw new IOException("Refused to fetch non-http(s) URL: " + url);
        }
        if (uri.getHost() == null || uri.getHost().isEmpty()) {
            throw new IOException("Refused to fetch URL without a host: " + url);
        }
        return uri;
    }

    private FetchResponse send(String url, Map<String, String> headers, String method, String contentType,
                               byte[] body) throws IOException {
        URI uri = checkedUri(url);
        HttpRequest.Builder request = HttpRequest.newBuilder(uri).timeout(REQUEST_TIMEOUT);
        Map<String, String> all = new HashMap<>();
        all.put("User-Agent", USER_AGENT);
        if (contentType != null) all.put("Content-Type", contentType);
        if (headers != null) {
            for (Map.Entry<String, String> header : headers.entrySet()) {
                // A provider's own header replaces the default of the same name.
                all.keySet().removeIf(name -> name.equalsIgnoreCase(header.getKey()));
                all.put(header.getKey(), header.getValue());
            }
        }
        try {
            for (Map.Entry<String, String> header : all.entrySet()) {
                request.setHeader(header.getKey(), header.getValue());
            }
        } catch (IllegalArgumentException e) {
            throw new IOException("Refused request header: " + e.getMessage());
        }
        request.method(method, body == null ? HttpRequest.BodyPublishers.noBody()
                : HttpRequest.BodyPublishers.ofByteArray(body));
        HttpResponse<InputStream> response;
        try {
            response = prepare().send(request.build(), HttpResponse.BodyHandlers.ofInputStream());
        } catch (HttpTimeoutException e) {
            throw new IOException("Timed out fetching " + url, e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new InterruptedIOException("Interrupted fetching " + url);
        } catch (IllegalArgumentException e) {
            throw new IOException("Refused to fetch " + url + ": " + e.getMessage());
        } catch (java.net.ConnectException e) {
            throw new IOException("Cannot connect to " + uri.getHost() + (uri.getPort() < 0 ? "" : ":" + uri.getPort()));
        } catch (IOException e) {
            throw new IOException("Fetching " + url + " failed", e);
        }
        byte[] bytes;
        try (InputStream stream = response.body()) {
            bytes = readCapped(stream, url);
        }
        Map<String, List<String>> lowerHeaders = new HashMap<>();
        response.headers().map().forEach((name, values) ->
                lowerHeaders.merge(name.toLowerCase(Locale.ROOT), List.copyOf(values), (a, b) -> {
                    List<String> merged = new java.util.ArrayList<>(a);
                    merged.addAll(b);
                    return merged;
                }));
        return new FetchResponse(response.statusCode(), response.uri().toString(), lowerHeaders, bytes);
    }

    private static byte[] readCapped(InputStream stream, String url) throws IOException {
        byte[] bytes = stream.readNBytes(MAX_BODY_BYTES + 1);
        if (bytes.length > MAX_BODY_BYTES) {
            throw new IOException("Body of " + url + " exceeds " + (MAX_BODY_BYTES / (1024 * 1024)) + " MiB");
        }
        return bytes;
    }
}
